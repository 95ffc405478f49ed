// The history engine beside SQLite, doing the same work on the same file system with the same
// promise after a crash, at two settings (the benchmark's argument):
//   0 "full": our Durability::Full (journal, directory and files synced on every commit)
//     against SQLite's rollback journal (journal_mode=DELETE) with synchronous=FULL;
//   1 "fast": our Durability::NoSync against SQLite's WAL with synchronous=NORMAL;
//   2 "full+dir", SQLite only: the rollback journal with synchronous=EXTRA, which also syncs
//     the directory after deleting the journal, as our full setting does.
// Every change is its own transaction on both sides, except the purge, which is one.
//
// The 10,000-record workload, each record with a 10-line trace:
//   Append      appending records one by one (at "full", the first 1,000 of them: every
//               commit waits for the disk, so the rate per record is what counts);
//   Reload      reading every record as the list reload does;
//   Rewrite     rewriting 1,000 traces spread over the store (10 to 12 lines: chains grow
//               and shrink);
//   Purge       marking every other record deleted and purging them, in one change.
// Our side runs through the engine with the store kept open, as SQLite keeps its
// connection; the *_Store rows run through HistoryStore as the program does: it keeps the
// files open between operations but takes the lock, and checks that the files are still the
// pair, for every operation (Purge_Store deletes the checked entries by number).
// After the table comes each of our rows' rate divided by SQLite's at the same durability.
// TAMSEL_BENCH_DIR chooses the directory (default: the system's temporary directory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSqlite.h"
#include "SideBySide.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryStore.h"
#include "core/history/store/HistoryTable.h"

namespace {

using namespace tamsel::history;
using tamsel::bench::kInsert;
using tamsel::bench::RemoveSqlite;
using tamsel::bench::Sqlite;
namespace fs = std::filesystem;

constexpr int kRecords = 10000;
constexpr int kFullAppends = 1000;
constexpr int kRewrites = 1000;

bool Full(const benchmark::State& state) {
    return state.range(0) != 1;
}

Durability OurDurability(const benchmark::State& state) {
    return Full(state) ? Durability::Full : Durability::NoSync;
}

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

// Copies made outside the timing reach the disk first, so that no commit pays for them.
void SyncToDisk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

std::array<FieldValue, 5> Values(const Row& row) {
    return {{{field::kNumber, row.number},
             {field::kCompany, row.company},
             {field::kTimes, row.times},
             {field::kDescriptions, row.descriptions},
             {field::kRemark, row.remark}}};
}

void WriteEmptyPair(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "Date.edb", std::ios::binary | std::ios::trunc) << EmptyTableTemplate();
    std::ofstream(dir / "Date.edt", std::ios::binary | std::ios::trunc) << EmptyBlockTemplate();
}

void CopyPair(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const char* name : {"Date.edb", "Date.edt"}) {
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
        SyncToDisk(to / name);
    }
}

void Insert(sqlite3_stmt* insert, const Row& row) {
    Sqlite::Bind(insert, 1, row.number);
    Sqlite::Bind(insert, 2, row.company);
    Sqlite::Bind(insert, 3, row.times, true);
    Sqlite::Bind(insert, 4, row.descriptions, true);
    Sqlite::Bind(insert, 5, row.remark);
    Sqlite::Step(insert);
}

RecordFileEngine::Options EngineOptions(const benchmark::State& state) {
    return {std::chrono::milliseconds(5000), OurDurability(state), nullptr};
}

// --- Prepared stores of 10,000 records -----------------------------------------------------

const fs::path& PreparedOurs() {
    static const fs::path dir = [] {
        const fs::path d = BenchDirectory() / "prepared-ours";
        WriteEmptyPair(d);
        RecordFileEngine engine{{std::chrono::milliseconds(5000), Durability::NoSync, nullptr}};
        engine.OpenStore((d / "Date").string());
        for (int i = 0; i < kRecords; ++i) {
            const Row row = MakeRow(i);
            engine.AppendRecord(Values(row));
        }
        return d;
    }();
    return dir;
}

const fs::path& PreparedSqlite() {
    static const fs::path file = [] {
        const fs::path f = BenchDirectory() / "prepared.sqlite";
        RemoveSqlite(f);
        Sqlite db(f, 0);
        db.Exec("BEGIN");
        sqlite3_stmt* insert = db.Prepare(kInsert);
        for (int i = 0; i < kRecords; ++i) {
            Insert(insert, MakeRow(i));
        }
        sqlite3_finalize(insert);
        db.Exec("COMMIT");
        return f;
    }();
    return file;
}

fs::path CopySqlite(const fs::path& to) {
    RemoveSqlite(to);
    fs::copy_file(PreparedSqlite(), to);
    SyncToDisk(to);
    return to;
}

void Label(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "full" : state.range(0) == 1 ? "fast" : "full+dir");
}

// --- 1. Append ---------------------------------------------------------------------------

int Appends(const benchmark::State& state) {
    return Full(state) ? kFullAppends : kRecords;
}

void BM_Append_Ours(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "append-ours";
    for (auto _ : state) {
        state.PauseTiming();
        WriteEmptyPair(dir);
        RecordFileEngine engine(EngineOptions(state));
        engine.OpenStore((dir / "Date").string());
        state.ResumeTiming();
        for (int i = 0; i < Appends(state); ++i) {
            const Row row = MakeRow(i);
            if (!engine.AppendRecord(Values(row)).ok()) {
                state.SkipWithError("append failed");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * Appends(state));
    Label(state);
}

void BM_Append_Store(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "append-store";
    for (auto _ : state) {
        state.PauseTiming();
        WriteEmptyPair(dir);
        HistoryStore store(dir, {std::chrono::milliseconds(5000), OurDurability(state), nullptr});
        state.ResumeTiming();
        for (int i = 0; i < Appends(state); ++i) {
            const Row row = MakeRow(i);
            store.AddHistoryRecord(row.number, row.company, row.times, row.descriptions,
                                   row.remark);
        }
    }
    state.SetItemsProcessed(state.iterations() * Appends(state));
    Label(state);
}

void BM_Append_Sqlite(benchmark::State& state) {
    const fs::path file = BenchDirectory() / "append.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveSqlite(file);
        Sqlite db(file, state.range(0));
        sqlite3_stmt* insert = db.Prepare(kInsert);
        state.ResumeTiming();
        for (int i = 0; i < Appends(state); ++i) {
            Insert(insert, MakeRow(i));  // autocommit: one transaction each
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Appends(state));
    Label(state);
}

// --- 2. Reload ---------------------------------------------------------------------------

void BM_Reload_Store(benchmark::State& state) {
    HistoryStore store(PreparedOurs(),
                       {std::chrono::milliseconds(5000), OurDurability(state), nullptr});
    std::size_t entries = 0;
    for (auto _ : state) {
        store.ReloadHistoryList([&](const ListResult& r) { entries = r.entries.size(); });
        benchmark::DoNotOptimize(entries);
    }
    if (entries != std::size_t(kRecords)) {
        state.SkipWithError("reload did not see every record");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    Label(state);
}

void BM_Reload_Sqlite(benchmark::State& state) {
    const fs::path file = CopySqlite(BenchDirectory() / "reload.sqlite");
    Sqlite db(file, state.range(0));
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
    Label(state);
}

// --- 3. Rewrite 1,000 traces -------------------------------------------------------------

void BM_Rewrite_Ours(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "rewrite-ours";
    CopyPair(PreparedOurs(), dir);
    RecordFileEngine engine(EngineOptions(state));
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
            if (!engine.WriteFields(values).ok()) {
                state.SkipWithError("rewrite failed");
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRewrites);
    Label(state);
}

void BM_Rewrite_Store(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "rewrite-store";
    CopyPair(PreparedOurs(), dir);
    HistoryStore store(dir, {std::chrono::milliseconds(5000), OurDurability(state), nullptr});
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int k = 0; k < kRewrites; ++k) {
            const int i = k * (kRecords / kRewrites);
            const Row row = MakeRow(i, (round + k) % 3);
            store.UpdateHistoryTrace(row.number, row.company, row.times, row.descriptions, i + 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRewrites);
    Label(state);
}

void BM_Rewrite_Sqlite(benchmark::State& state) {
    const fs::path file = CopySqlite(BenchDirectory() / "rewrite.sqlite");
    Sqlite db(file, state.range(0));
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
    Label(state);
}

// --- 4. Mark every other record deleted and purge, in one change ---------------------------

void BM_Purge_Ours(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "purge-ours";
    std::vector<std::int64_t> half;
    for (std::int64_t p = 0; p < kRecords; p += 2) {
        half.push_back(p);
    }
    for (auto _ : state) {
        state.PauseTiming();
        CopyPair(PreparedOurs(), dir);
        RecordFileEngine engine(EngineOptions(state));
        engine.OpenStore((dir / "Date").string());
        state.ResumeTiming();
        if (!engine.PurgeRecords(half).ok()) {
            state.SkipWithError("purge failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    Label(state);
}

// As the program deletes checked entries: by number, through the store, which also reads
// every record's number twice and compares it with the checked ones, in a store that has
// read the list before.
void BM_Purge_Store(benchmark::State& state) {
    const fs::path dir = BenchDirectory() / "purge-store";
    std::vector<Text> half;
    for (int i = 0; i < kRecords; i += 2) {
        half.push_back(MakeRow(i).number);
    }
    for (auto _ : state) {
        state.PauseTiming();
        CopyPair(PreparedOurs(), dir);
        HistoryStore store(dir, {std::chrono::milliseconds(5000), OurDurability(state), nullptr});
        // The list the entries are checked in: read first, as the program's window reads it
        // at its start (and with it the first open's whole check of the pair, paid once).
        store.ReloadHistoryList([](const ListResult&) {});
        state.ResumeTiming();
        store.DeleteCheckedEntries(half, nullptr, [&](const DeleteResult& r) {
            if (!r.status.ok() || r.removed != std::int64_t(half.size())) {
                state.SkipWithError("delete did not remove every checked record");
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    Label(state);
}

void BM_Purge_Sqlite(benchmark::State& state) {
    const fs::path file = BenchDirectory() / "purge.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        CopySqlite(file);
        Sqlite db(file, state.range(0));
        sqlite3_stmt* mark = db.Prepare("UPDATE history SET deleted=1 WHERE id=?");
        state.ResumeTiming();
        db.Exec("BEGIN");
        for (int id = 1; id <= kRecords; id += 2) {
            sqlite3_bind_int(mark, 1, id);
            Sqlite::Step(mark);
        }
        db.Exec("DELETE FROM history WHERE deleted=1");
        db.Exec("COMMIT");
        state.PauseTiming();
        sqlite3_finalize(mark);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    Label(state);
}

void Settings(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void SqliteSettings(benchmark::internal::Benchmark* b) {
    Settings(b);
    b->Arg(2);
}

BENCHMARK(BM_Append_Ours)->Apply(Settings)->Iterations(2);
BENCHMARK(BM_Append_Store)->Apply(Settings)->Iterations(2);
BENCHMARK(BM_Append_Sqlite)->Apply(SqliteSettings)->Iterations(2);
BENCHMARK(BM_Reload_Store)->Apply(Settings);
BENCHMARK(BM_Reload_Sqlite)->Apply(Settings);
BENCHMARK(BM_Rewrite_Ours)->Apply(Settings)->Iterations(3);
BENCHMARK(BM_Rewrite_Store)->Apply(Settings)->Iterations(3);
BENCHMARK(BM_Rewrite_Sqlite)->Apply(SqliteSettings)->Iterations(3);
BENCHMARK(BM_Purge_Ours)->Apply(Settings)->Iterations(5);
BENCHMARK(BM_Purge_Store)->Apply(Settings)->Iterations(5);
BENCHMARK(BM_Purge_Sqlite)->Apply(SqliteSettings)->Iterations(5);

// Removes the benchmark's files when the program ends.
struct Cleanup {
    Cleanup() { BenchDirectory(); }  // made first, so it is still there at the end
    ~Cleanup() {
        std::error_code ignored;
        fs::remove_all(BenchDirectory(), ignored);
    }
} cleanup;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Our "full" rows against both of SQLite's durable settings, "fast" against WAL.
    tamsel::bench::SideBySideReporter reporter({{"0", "0", "SQLite DELETE FULL"},
                                                {"0", "2", "SQLite DELETE EXTRA"},
                                                {"1", "1", "SQLite WAL NORMAL"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
