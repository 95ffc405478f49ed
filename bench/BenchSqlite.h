#pragma once
// The SQLite side of the history benchmark: a connection at one of its settings (0: rollback
// journal, synchronous=FULL; 1: WAL, synchronous=NORMAL; 2: rollback journal,
// synchronous=EXTRA) to a table laid out like the history's records.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tamsel::bench {

class Sqlite {
  public:
    Sqlite(const std::filesystem::path& file, std::int64_t setting) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error("sqlite3_open");
        }
        Exec(setting == 1 ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
        Exec(setting == 0   ? "PRAGMA synchronous=FULL"
             : setting == 1 ? "PRAGMA synchronous=NORMAL"
                            : "PRAGMA synchronous=EXTRA");
        Exec(
            "CREATE TABLE IF NOT EXISTS history(id INTEGER PRIMARY KEY, number TEXT, company TEXT,"
            " times BLOB, descriptions BLOB, remark TEXT, deleted INTEGER NOT NULL DEFAULT 0)");
    }
    ~Sqlite() { sqlite3_close(db_); }

    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return stmt;
    }
    // SQLITE_STATIC makes SQLite read v's bytes in place, so v must stay alive and unchanged until
    // the statement is stepped or rebound. Parameter index i counts from 1.
    static void Bind(sqlite3_stmt* s, int i, const std::string& v, bool blob = false) {
        if (blob) {
            sqlite3_bind_blob(s, i, v.data(), int(v.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_STATIC);
        }
    }
    // Any result but SQLITE_DONE throws and skips the reset, and that includes a row from a query.
    // On success, the reset readies the statement for another step and keeps its bindings.
    static void Step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) {
            throw std::runtime_error("sqlite3_step");
        }
        sqlite3_reset(s);
    }

  private:
    sqlite3* db_ = nullptr;
};

inline constexpr const char* kInsert =
    "INSERT INTO history(number, company, times, descriptions, remark) VALUES(?,?,?,?,?)";

void RemoveSqlite(const std::filesystem::path& file) {
    // The empty suffix removes the database itself. Removing a file that is not there is not an
    // error.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
}

}  // namespace tamsel::bench
