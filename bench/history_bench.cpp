// The history engine beside SQLite, doing the same work on the same file system: appending
// 10,000 records with a 10-line trace each, reading every record as the list reload does,
// rewriting 1,000 traces, and marking half of the records deleted and purging them.
//
// SQLite runs in WAL mode with synchronous=NORMAL and one transaction per operation. Our
// side is measured through HistoryStore (each operation opens and closes the store, as the
// program does) and, for appends and rewrites, also through the engine with the store kept
// open, as the SQLite side keeps its connection.
// TAMSEL_BENCH_DIR chooses the directory (default: the system's temporary directory).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/history/HistoryStore.h"
#include "core/history/HistoryTable.h"
#include "core/history/RecordFileEngine.h"

namespace {

using namespace tamsel::history;
namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr int kRewrites = 1000;

fs::path BenchDirectory() {
    static const fs::path dir = [] {
        const char* chosen = std::getenv("TAMSEL_BENCH_DIR");
        fs::path base = chosen != nullptr ? fs::path(chosen) : fs::temp_directory_path();
        fs::path path = base / ("tamsel-history-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return dir;
}

struct Row {
    std::string number;
    std::string company = "\xCB\xB3\xB7\xE1\xCB\xD9\xD4\xCB";  // 顺丰速运
    std::string times;
    std::string descriptions;
    std::string remark = std::string(kDefaultRemark);
};

Row MakeRow(int i, int variant = 0) {
    Row row;
    row.number = "SF" + std::to_string(1000000000 + i);
    for (int line = 0; line < 10 + variant; ++line) {
        row.times += "2024-03-" + std::to_string(10 + line) + " 08:3" + std::to_string(line % 10) +
                     ":00\r\n";
        // 快件已到达 [深圳转运中心], 正在派送 ...
        row.descriptions +=
            "\xBF\xEC\xBC\xFE\xD2\xD1\xB5\xBD\xB4\xEF [\xC9\xEE\xDB\xDA\xD7\xAA"
            "\xD4\xCB\xD6\xD0\xD0\xC4], \xD5\xFD\xD4\xDA\xC5\xC9\xCB\xCD " +
            std::to_string(line) + "\r\n";
    }
    if (i % 2 == 0) {
        row.descriptions += "\xC7\xA9\xCA\xD5\xC8\xCB: \xC3\xC5\xCE\xC0\r\n";  // 签收人: 门卫
    }
    return row;
}

void WriteEmptyPair(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "Date.edb", std::ios::binary | std::ios::trunc) << EmptyTableTemplate();
    std::ofstream(dir / "Date.edt", std::ios::binary | std::ios::trunc) << EmptyBlockTemplate();
}

// --- SQLite ------------------------------------------------------------------------------

class Sqlite {
  public:
    explicit Sqlite(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error("sqlite3_open");
        }
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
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
    static void Bind(sqlite3_stmt* s, int i, const std::string& v, bool blob = false) {
        if (blob) {
            sqlite3_bind_blob(s, i, v.data(), int(v.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_STATIC);
        }
    }
    static void Step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) {
            throw std::runtime_error("sqlite3_step");
        }
        sqlite3_reset(s);
    }
    void Insert(sqlite3_stmt* s, const Row& row) {
        Bind(s, 1, row.number);
        Bind(s, 2, row.company);
        Bind(s, 3, row.times, true);
        Bind(s, 4, row.descriptions, true);
        Bind(s, 5, row.remark);
        Step(s);
    }

  private:
    sqlite3* db_ = nullptr;
};

constexpr const char* kInsert =
    "INSERT INTO history(number, company, times, descriptions, remark) VALUES(?,?,?,?,?)";

void RemoveSqlite(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(file.string() + suffix);
    }
}

// --- Prepared stores of 10,000 records -----------------------------------------------------

const fs::path& PreparedOurs() {
    static const fs::path dir = [] {
        const fs::path d = BenchDirectory() / "prepared-ours";
        WriteEmptyPair(d);
        RecordFileEngine engine;
        engine.OpenStore((d / "Date").string());
        for (int i = 0; i < kRecords; ++i) {
            const Row row = MakeRow(i);
            engine.AddEmptyRecord();
            const std::array<FieldValue, 5> values = {{{field::kNumber, row.number},
                                                       {field::kCompany, row.company},
                                                       {field::kTimes, row.times},
                                                       {field::kDescriptions, row.descriptions},
                                                       {field::kRemark, row.remark}}};
            engine.WriteFields(values);
        }
        return d;
    }();
    return dir;
}

const fs::path& PreparedSqlite() {
    static const fs::path file = [] {
        const fs::path f = BenchDirectory() / "prepared.sqlite";
        RemoveSqlite(f);
        Sqlite db(f);
        db.Exec("BEGIN");
        sqlite3_stmt* insert = db.Prepare(kInsert);
        for (int i = 0; i < kRecords; ++i) {
            db.Insert(insert, MakeRow(i));
        }
        sqlite3_finalize(insert);
        db.Exec("COMMIT");
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        return f;
    }();
    return file;
}

void CopyPair(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const char* name : {"Date.edb", "Date.edt"}) {
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
    }
}

// --- 1. Append 10,000 records ----------------------------------------------------------------

void BM_Append_HistoryStore(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "append-store";
    for (auto _ : state) {
        state.PauseTiming();
        WriteEmptyPair(dir);
        HistoryStore store(dir);
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i) {
            const Row row = MakeRow(i);
            store.AddHistoryRecord(row.number, row.company, row.times, row.descriptions,
                                   row.remark);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Append_Engine(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "append-engine";
    for (auto _ : state) {
        state.PauseTiming();
        WriteEmptyPair(dir);
        RecordFileEngine engine;
        engine.OpenStore((dir / "Date").string());
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i) {
            const Row row = MakeRow(i);
            engine.AddEmptyRecord();
            const std::array<FieldValue, 5> values = {{{field::kNumber, row.number},
                                                       {field::kCompany, row.company},
                                                       {field::kTimes, row.times},
                                                       {field::kDescriptions, row.descriptions},
                                                       {field::kRemark, row.remark}}};
            engine.WriteFields(values);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Append_Sqlite(benchmark::State& state) {
    const fs::path file = BenchDirectory() / "append.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveSqlite(file);
        Sqlite db(file);
        sqlite3_stmt* insert = db.Prepare(kInsert);
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i) {
            db.Insert(insert, MakeRow(i));  // autocommit: one transaction each
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// --- 2. Read every record as the list reload does ----------------------------------------------

void BM_Reload_HistoryStore(benchmark::State& state) {
    HistoryStore store(PreparedOurs());
    std::size_t entries = 0;
    for (auto _ : state) {
        store.ReloadHistoryList([&](const ListResult& r) { entries = r.entries.size(); });
        benchmark::DoNotOptimize(entries);
    }
    if (entries != std::size_t(kRecords)) {
        state.SkipWithError("reload did not see every record");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Reload_Sqlite(benchmark::State& state) {
    Sqlite db(PreparedSqlite());
    sqlite3_stmt* select =
        db.Prepare("SELECT remark, descriptions, number, company FROM history ORDER BY id");
    auto text = [&](int column) {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_blob(select, column)),
                                std::size_t(sqlite3_column_bytes(select, column)));
    };
    std::size_t entries = 0;
    for (auto _ : state) {
        std::vector<Text> list;
        list.reserve(kRecords);
        db.Exec("BEGIN");
        while (sqlite3_step(select) == SQLITE_ROW) {
            list.push_back(HistoryEntryText(text(0), text(1), text(2), text(3)));
        }
        sqlite3_reset(select);
        db.Exec("COMMIT");
        entries = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    sqlite3_finalize(select);
    if (entries != std::size_t(kRecords)) {
        state.SkipWithError("select did not see every record");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// --- 3. Rewrite 1,000 traces -----------------------------------------------------------------

void BM_RewriteTraces_HistoryStore(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "rewrite";
    CopyPair(PreparedOurs(), dir);
    HistoryStore store(dir);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int k = 0; k < kRewrites; ++k) {
            const int i = k * (kRecords / kRewrites);
            const Row row = MakeRow(i, (round + k) % 3);  // 10 to 12 lines: chains grow and shrink
            store.UpdateHistoryTrace(row.number, row.company, row.times, row.descriptions, i + 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRewrites);
}

void BM_RewriteTraces_Engine(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "rewrite-engine";
    CopyPair(PreparedOurs(), dir);
    RecordFileEngine engine;
    engine.OpenStore((dir / "Date").string());
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int k = 0; k < kRewrites; ++k) {
            const int i = k * (kRecords / kRewrites);
            const Row row = MakeRow(i, (round + k) % 3);
            engine.GoTo(i + 1);
            const std::array<FieldValue, 4> values = {{{field::kNumber, row.number},
                                                       {field::kCompany, row.company},
                                                       {field::kTimes, row.times},
                                                       {field::kDescriptions, row.descriptions}}};
            engine.WriteFields(values);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRewrites);
}

void BM_RewriteTraces_Sqlite(benchmark::State& state) {
    const fs::path file = BenchDirectory() / "rewrite.sqlite";
    RemoveSqlite(file);
    fs::copy_file(PreparedSqlite(), file);
    Sqlite db(file);
    sqlite3_stmt* update =
        db.Prepare("UPDATE history SET number=?, company=?, times=?, descriptions=? WHERE id=?");
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int k = 0; k < kRewrites; ++k) {
            const int i = k * (kRecords / kRewrites);
            const Row row = MakeRow(i, (round + k) % 3);
            Sqlite::Bind(update, 1, row.number);
            Sqlite::Bind(update, 2, row.company);
            Sqlite::Bind(update, 3, row.times, true);
            Sqlite::Bind(update, 4, row.descriptions, true);
            sqlite3_bind_int(update, 5, i + 1);
            Sqlite::Step(update);
        }
    }
    sqlite3_finalize(update);
    state.SetItemsProcessed(state.iterations() * kRewrites);
}

// --- 4. Mark half of the records deleted and purge
// ------------------------------------------------

void BM_MarkHalfAndPurge_Engine(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "purge";
    for (auto _ : state) {
        state.PauseTiming();
        CopyPair(PreparedOurs(), dir);
        state.ResumeTiming();
        // One store operation, as a delete is: open, walk and mark, purge once, close.
        RecordFileEngine engine;
        engine.OpenStore((dir / "Date").string());
        const auto count = engine.RecordCount().value;
        for (std::int64_t p = 0; p < count; p += 2) {
            engine.GoTo(p + 1);
            engine.MarkDeleted();
        }
        engine.Purge();
        engine.CloseStore();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_MarkHalfAndPurge_Sqlite(benchmark::State& state) {
    const fs::path file = BenchDirectory() / "purge.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveSqlite(file);
        fs::copy_file(PreparedSqlite(), file);
        state.ResumeTiming();
        Sqlite db(file);
        sqlite3_stmt* mark = db.Prepare("UPDATE history SET deleted=1 WHERE id=?");
        db.Exec("BEGIN");
        for (int id = 1; id <= kRecords; id += 2) {
            sqlite3_bind_int(mark, 1, id);
            Sqlite::Step(mark);
        }
        db.Exec("DELETE FROM history WHERE deleted=1");
        db.Exec("COMMIT");
        sqlite3_finalize(mark);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_Append_HistoryStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Engine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reload_HistoryStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteTraces_HistoryStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RewriteTraces_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RewriteTraces_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MarkHalfAndPurge_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MarkHalfAndPurge_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

// Removes the benchmark's files when the program ends.
struct Cleanup {
    Cleanup() { BenchDirectory(); }  // made first, so it is still there at the end
    ~Cleanup() {
        std::error_code ignored;
        fs::remove_all(BenchDirectory(), ignored);
    }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
