// The journal and the store lock, in one process: the order of a commit's writes and syncs,
// rolling back what a change left behind (by the engine, the tool, a reset), refusing a
// journal that is not whole, and the lock held across calls.
#include <atomic>
#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "FileSeams.h"
#include "HandBuilt.h"
#include "StoreScript.h"
#include "ToolRunner.h"
#include "core/history/recordfile/StoreLock.h"
#include "core/history/store/HistoryStore.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

RecordFileEngine::Options With(Durability durability, FileFaults* faults) {
    return {milliseconds(200), durability, faults};
}

// A commit's changes: one letter each (as RecordChanges writes them) and the file of each.
struct Trace {
    std::string kinds;
    std::vector<std::string> files;
};

struct OrderCase {
    const char* name;
    std::function<Status(RecordFileEngine&)> change;
    const char* touched;  // the files it writes or cuts: "edb", "edt", both, or none
};

// The files of a commit's changes that it writes or cuts, and how many writes the journal
// took.
std::pair<std::string, int> Touched(const Trace& c) {
    bool table = false;
    bool blocks = false;
    int journalWrites = 0;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        const bool change = c.kinds[i] == 'W' || c.kinds[i] == 'T';
        table = table || (change && c.files[i] == "Date.edb");
        blocks = blocks || (change && c.files[i] == "Date.edt");
        journalWrites += c.kinds[i] == 'W' && c.files[i] == "Date.edb-journal" ? 1 : 0;
    }
    return {std::string(table ? "edb" : "") + (table && blocks ? " " : "") + (blocks ? "edt" : ""),
            journalWrites};
}

// What in a commit's changes breaks the journal's order, or "" when nothing does:
//  - the journal is written (and with Full synced, and, when the change made the journal
//    file anew, its directory too) before the first write or cut of the table or the block
//    file;
//  - every file the change wrote or cut is synced (with Full) before the commit: the one
//    write of the journal's idle mark, after every change of the files;
//  - with Full the journal is synced after the mark; with NoSync nothing is synced;
//  - the journal file is never removed: the next change writes into it.
std::string OrderFault(const Trace& c, bool full, bool newJournal) {
    const std::string journal = "Date.edb-journal";
    auto isData = [&](std::size_t i) {
        return c.files[i] == "Date.edb" || c.files[i] == "Date.edt";
    };
    auto changesFile = [&](std::size_t i) { return c.kinds[i] == 'W' || c.kinds[i] == 'T'; };
    const std::size_t n = c.kinds.size();
    std::size_t firstData = n;
    std::size_t lastData = 0;
    std::vector<std::size_t> journalWrites;
    for (std::size_t i = 0; i < n; ++i) {
        if (isData(i) && changesFile(i)) {
            firstData = std::min(firstData, i);
            lastData = i;
        } else if (c.kinds[i] == 'W' && c.files[i] == journal) {
            journalWrites.push_back(i);
        } else if (c.kinds[i] == 'R') {
            return "the journal file removed";
        } else if (c.kinds[i] == 'S' && !full) {
            return "a sync with NoSync";
        } else if (c.kinds[i] == 'T' && c.files[i] == journal && !journalWrites.empty() &&
                   journalWrites.back() > firstData) {
            // a long journal cut back after the mark
        } else if (c.kinds[i] != 'S') {
            return std::string("an unexpected change ") + c.kinds[i] + " of " + c.files[i];
        }
    }
    if (journalWrites.size() != 2 || firstData == n) {
        return "not one write of the journal, one of its mark and a change of the files";
    }
    const std::size_t written = journalWrites[0];
    const std::size_t mark = journalWrites[1];
    if (written > firstData) {
        return "the journal written after a change of the files";
    }
    if (mark < lastData) {
        return "the journal marked idle before a change of the files";
    }
    auto syncedBetween = [&](const std::string& file, std::size_t from, std::size_t to) {
        for (std::size_t i = from + 1; i < to; ++i) {
            if (c.kinds[i] == 'S' && c.files[i] == file) {
                return true;
            }
        }
        return false;
    };
    if (!full) {
        return "";
    }
    if (!syncedBetween(journal, written, firstData)) {
        return "the journal not synced before the files change";
    }
    if (newJournal && !syncedBetween("", written, firstData)) {
        return "the new journal's directory not synced before the files change";
    }
    for (const std::string file : {"Date.edb", "Date.edt"}) {
        std::size_t last = n;
        for (std::size_t i = 0; i < n; ++i) {
            last = c.files[i] == file && changesFile(i) ? i : last;
        }
        if (last != n && !syncedBetween(file, last, mark)) {
            return file + " not synced after its last change and before the idle mark";
        }
    }
    if (!syncedBetween(journal, mark, n)) {
        return "the journal not synced after the idle mark";
    }
    return "";
}

class CommitOrder : public ::testing::TestWithParam<OrderCase> {
  protected:
    // With `newJournal`, the journal the set-up left is removed first, so the change makes it.
    Trace Run(Durability durability, bool newJournal) {
        test::TempDir dir;
        WriteEmptyHistory(dir.path());
        {
            RecordFileEngine setUp;
            EXPECT_TRUE(setUp.OpenStore((dir.path() / "Date").string()).ok());
            const std::string times(1200, 't');
            const std::array<FieldValue, 2> values = {
                {{field::kNumber, "SF1"}, {field::kTimes, times}}};
            EXPECT_TRUE(setUp.AppendRecord(values).ok());
        }
        EXPECT_EQ(JournalStateAt(dir / "Date.edb-journal"), JournalState::Idle);
        if (newJournal) {
            std::filesystem::remove(dir / "Date.edb-journal");
        }
        RecordChanges changes;
        RecordFileEngine engine(With(durability, &changes));
        EXPECT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        changes.Clear();
        EXPECT_TRUE(GetParam().change(engine).ok());
        EXPECT_NE(JournalStateAt(dir / "Date.edb-journal"), JournalState::Hot);
        return {changes.kinds, changes.files};
    }
};

TEST_P(CommitOrder, JournalFirstThenTheFilesThenTheIdleMark) {
    for (const Durability durability : {Durability::Full, Durability::NoSync}) {
        for (const bool newJournal : {true, false}) {
            const Trace changes = Run(durability, newJournal);
            const bool full = durability == Durability::Full;
            if (std::string(GetParam().touched).empty()) {
                EXPECT_EQ(changes.kinds, "");
                continue;
            }
            EXPECT_EQ(OrderFault(changes, full, newJournal), "")
                << changes.kinds << (full ? " (Full)" : "") << (newJournal ? " (new)" : "");
            // Only the files that change, and the journal in two writes: its ranges, its mark.
            EXPECT_EQ(Touched(changes), std::make_pair(std::string(GetParam().touched), 2))
                << changes.kinds;
            // A journal kept from the change before is named durably already: the directory
            // is synced only for a new one.
            const bool directorySynced = [&] {
                for (std::size_t i = 0; i < changes.kinds.size(); ++i) {
                    if (changes.kinds[i] == 'S' && changes.files[i].empty()) {
                        return true;
                    }
                }
                return false;
            }();
            EXPECT_EQ(directorySynced, full && newJournal) << changes.kinds;
        }
    }
}

// The rules catch each fault of order: a journal synced late, a new journal's directory left
// unsynced, a file left unsynced, the idle mark unsynced or too early, a removal, a sync with
// NoSync.
TEST(CommitOrderRules, CatchEachFault) {
    auto of = [](std::string kinds, std::vector<std::string> files) {
        return Trace{std::move(kinds), std::move(files)};
    };
    const std::string j = "Date.edb-journal";
    const std::string t = "Date.edb";
    const std::string b = "Date.edt";
    EXPECT_EQ(OrderFault(of("WSSWTSSWS", {j, j, "", t, b, b, t, j, j}), true, true), "");
    EXPECT_EQ(OrderFault(of("WSWTSSWS", {j, j, t, b, b, t, j, j}), true, false), "");
    EXPECT_EQ(OrderFault(of("WSWTSSWTS", {j, j, t, b, b, t, j, j, j}), true, false), "");
    EXPECT_EQ(OrderFault(of("WWTW", {j, t, b, j}), false, true), "");
    EXPECT_NE(OrderFault(of("WSWSTSSWS", {j, j, t, "", b, b, t, j, j}), true, true), "");
    EXPECT_NE(OrderFault(of("WSWTSSWS", {j, j, t, b, b, t, j, j}), true, true), "");
    EXPECT_NE(OrderFault(of("WSSWWTSWS", {j, j, "", t, b, b, b, j, j}), true, true), "");
    EXPECT_NE(OrderFault(of("WSSWSW", {j, j, "", t, t, j}), true, true), "");
    EXPECT_NE(OrderFault(of("WSSWSRS", {j, j, "", t, t, "", ""}), true, true), "");
    EXPECT_NE(OrderFault(of("WTWW", {t, b, j, j}), false, true), "");
    EXPECT_NE(OrderFault(of("WWWT", {j, t, j, b}), false, true), "");
    EXPECT_NE(OrderFault(of("WWSW", {j, t, t, j}), false, true), "");
    EXPECT_NE(OrderFault(of("WWWR", {j, t, j, ""}), false, true), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitOrder,
    ::testing::Values(
        OrderCase{"TextOnly", [](RecordFileEngine& e) { return e.WriteField(field::kRemark, "r"); },
                  "edb"},
        // The trace keeps its first block, so the record's bytes stay and are not written.
        OrderCase{"ShorterTraceCutsTheBlockFile",
                  [](RecordFileEngine& e) { return e.WriteField(field::kTimes, "short"); }, "edt"},
        OrderCase{"NothingChanges",
                  [](RecordFileEngine& e) { return e.WriteField(field::kNumber, "SF1"); }, ""},
        OrderCase{"AppendWithATrace",
                  [](RecordFileEngine& e) {
                      const std::array<FieldValue, 1> values = {{{field::kTimes, "x"}}};
                      return e.AppendRecord(values);
                  },
                  "edb edt"},
        OrderCase{"Purge",
                  [](RecordFileEngine& e) {
                      const std::int64_t first = 0;
                      return e.PurgeRecords({&first, 1});
                  },
                  "edb edt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A change refused from its `from`-th file change on, as a crash would stop it: the journal
// stays behind.
void StopChange(const std::filesystem::path& dir, std::int64_t from,
                const std::function<Status(RecordFileEngine&)>& change) {
    RefuseFrom refuse(from);
    RecordFileEngine engine(With(Durability::NoSync, &refuse));
    ASSERT_TRUE(engine.OpenStore((dir / "Date").string()).ok());
    EXPECT_FALSE(change(engine).ok());
    ASSERT_EQ(JournalStateAt(dir / "Date.edb-journal"), JournalState::Hot);
}

Status RenameFirst(RecordFileEngine& engine) {
    return engine.WriteField(field::kNumber, "NEW");
}

class HotJournal : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteEmptyHistory(dir.path());
        RecordFileEngine engine;
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        const std::array<FieldValue, 2> values = {{{field::kNumber, "OLD"}, {field::kTimes, "t"}}};
        ASSERT_TRUE(engine.AppendRecord(values).ok());
        before = ReadPair(dir.path());
        // The journal and the record's new number are written; the removal is refused.
        StopChange(dir.path(), 3, RenameFirst);
        ASSERT_EQ(ReadPair(dir.path()).table.substr(696, 3), "NEW");
    }

    test::TempDir dir;
    PairBytes before;
};

TEST_F(HotJournal, TheNextOpenRollsItBack) {
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "OLD");
    EXPECT_TRUE(ReadPair(dir.path()) == before);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
}

TEST_F(HotJournal, TheToolShowsTheRolledBackState) {
    const auto run = RunTool("dump " + Quoted(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("单号: OLD"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadPair(dir.path()) == before);
}

TEST_F(HotJournal, AResetKeepsTheRolledBackPair) {
    HistoryStore store(dir.path());
    FilesResult reset;
    store.ResetHistoryFiles([&](const FilesResult& r) { reset = r; });
    ASSERT_TRUE(reset.status.ok()) << reset.status.detail;
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb.bak"), before.table);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt.bak"), before.blocks);
    // The reset is committed: the journal it wrote is idle.
    EXPECT_EQ(JournalStateAt(dir / "Date.edb-journal"), JournalState::Idle);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), std::string(EmptyTableTemplate()));
}

TEST_F(HotJournal, ANewFileBesideItMakesItStale) {
    std::filesystem::remove(dir / "Date.edt");
    HistoryStore store(dir.path());
    store.EnsureHistoryFiles();
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
}

// A missing block file says nothing about the journal: it stays as it is, the open and the
// recovery report the missing file, and once the file is back the change is rolled back.
TEST_F(HotJournal, StaysWhileTheBlockFileIsMissing) {
    const std::string blocks = test::TempDir::ReadFile(dir / "Date.edt");
    const std::string journal = test::TempDir::ReadFile(dir / "Date.edb-journal");
    const std::string halfDone = test::TempDir::ReadFile(dir / "Date.edb");
    std::filesystem::remove(dir / "Date.edt");
    {
        RecordFileEngine engine;
        const Status opened = engine.OpenStore((dir.path() / "Date").string());
        EXPECT_EQ(opened.error, Error::NotFound) << opened.detail;
    }
    const Status recovered = RecoverStore({dir / "Date.edb", dir / "Date.edt"});
    EXPECT_EQ(recovered.error, Error::NotFound) << recovered.detail;
    ASSERT_TRUE(std::filesystem::exists(dir / "Date.edb-journal"));
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb-journal"), journal);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), halfDone);

    test::TempDir::WriteFile(dir / "Date.edt", blocks);
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "OLD");
    EXPECT_TRUE(ReadPair(dir.path()) == before);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
}

// A purge of the first of 800 records moves more than a megabyte of the table: the journal
// takes it in pieces, and a change stopped at any of its changes before the removal is
// rolled back whole, however far the moves had come.
// A table without chain fields has no block file: its changes commit, synced, with only the
// table and the journal.
TEST(TableOnly, ChangesCommitWithoutABlockFile) {
    test::TempDir dir;
    const std::string head = "WEDB" + Le32(0x00010000) + std::string(8, '\0') + Le32(0) + Le32(1) +
                             Le32(24) + std::string(84, '\0') + Le32(1) + Padded("N", 20) +
                             Le32(10) + Le32(4) + Le32(20) + std::string(40, '\0');
    test::TempDir::WriteFile(dir / "Date.edb", head);
    RecordChanges seen;
    {
        RecordFileEngine engine(With(Durability::Full, &seen));
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        const std::array<FieldValue, 1> values = {{{"N", "abc"}}};
        ASSERT_TRUE(engine.AppendRecord(values).ok());
        ASSERT_TRUE(engine.AppendRecord(values).ok());
        EXPECT_EQ(engine.RecordCount().value, 2);
        EXPECT_EQ(engine.ReadField("N").value, "abc");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edt"));
    for (const std::string& file : seen.files) {
        EXPECT_NE(file, "Date.edt");
    }
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb").size(), head.size() + 2 * 24);
}

TEST(LargeChange, IsRolledBackWhole) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    {
        RecordFileEngine engine(With(Durability::NoSync, nullptr));
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        for (int i = 0; i < 800; ++i) {
            const std::string number = "N" + std::to_string(i);
            const std::string times(1 + i % 900, char('a' + i % 26));
            const std::array<FieldValue, 2> values = {
                {{field::kNumber, number}, {field::kTimes, times}}};
            ASSERT_TRUE(engine.AppendRecord(values).ok());
        }
    }
    const PairBytes before = ReadPair(dir.path());
    ASSERT_GT(before.table.size(), std::size_t(1) << 20);
    auto purgeFirst = [](RecordFileEngine& e) {
        const std::int64_t first = 0;
        return e.PurgeRecords({&first, 1});
    };
    std::string changes;  // of the whole purge, undisturbed
    {
        test::TempDir copy;
        WritePair(copy.path(), before);
        RecordChanges record;
        RecordFileEngine engine(With(Durability::NoSync, &record));
        ASSERT_TRUE(engine.OpenStore((copy.path() / "Date").string()).ok());
        record.Clear();
        ASSERT_TRUE(purgeFirst(engine).ok());
        changes = record.kinds;
    }
    // The commit is the journal's last write, its idle mark (a long journal is cut back after
    // it): every stop up to that one leaves the change to be rolled back.
    const std::size_t mark = changes.rfind('W');
    ASSERT_NE(changes.find('W'), mark);
    ASSERT_EQ(changes.find_first_not_of('T', mark + 1), std::string::npos) << changes;
    int torn = 0;
    for (std::int64_t stop = 2; stop <= std::int64_t(mark) + 1; ++stop) {
        StopChange(dir.path(), stop, purgeFirst);
        torn += ReadPair(dir.path()) == before ? 0 : 1;
        ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
        EXPECT_TRUE(ReadPair(dir.path()) == before) << stop;
    }
    EXPECT_GE(torn, 8);  // most stops came after the journal, with the moves under way
}

struct Spoiled {
    const char* name;
    std::function<void(std::string& journal)> spoil;
};

class JournalNotWhole : public ::testing::TestWithParam<Spoiled> {};

// A journal that does not check out is removed unused: the change it belongs to never
// touched the files, and its bytes must never reach them.
TEST_P(JournalNotWhole, IsRemovedAndNeverApplied) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    {
        RecordFileEngine engine;
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        const std::string times(700, 'o');
        const std::array<FieldValue, 2> values = {
            {{field::kNumber, "OLD"}, {field::kTimes, times}}};
        ASSERT_TRUE(engine.AppendRecord(values).ok());
    }
    const PairBytes before = ReadPair(dir.path());
    // The journal is written, the first change of the files refused.
    StopChange(dir.path(), 2, [](RecordFileEngine& e) {
        const std::string times(100, 'n');
        const std::array<FieldValue, 2> values = {
            {{field::kNumber, "NEW"}, {field::kTimes, times}}};
        return e.WriteFields(values);
    });
    std::string journal = test::TempDir::ReadFile(dir / "Date.edb-journal");
    GetParam().spoil(journal);
    test::TempDir::WriteFile(dir / "Date.edb-journal", journal);
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
    EXPECT_TRUE(ReadPair(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalNotWhole,
    ::testing::Values(Spoiled{"Whole", [](std::string&) {}},  // the same bytes, rolled back
                      Spoiled{"Empty", [](std::string& j) { j.clear(); }},
                      Spoiled{"HeaderOnly", [](std::string& j) { j.resize(64); }},
                      Spoiled{"CutInARange", [](std::string& j) { j.resize(j.size() - 20); }},
                      Spoiled{"OneByteMore", [](std::string& j) { j += 'x'; }},
                      Spoiled{"ForeignMagic", [](std::string& j) { j[0] = 'X'; }},
                      Spoiled{"OriginalLengthChanged", [](std::string& j) { j[17] ^= 0x10; }},
                      Spoiled{"RangeOffsetChanged", [](std::string& j) { j[64 + 8] ^= 0x01; }},
                      Spoiled{"RangeBytesChanged",
                              [](std::string& j) {
                                  // after a plain range's 24-byte head or a packed one's 32
                                  j[64 + (j[64 + 4] == 1 ? 32 : 24) + 3] ^= 0x5A;
                              }},
                      Spoiled{"RangeChecksumChanged", [](std::string& j) { j.back() ^= 0x01; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ALockedStoreKeepsOtherChangesOutUntilItIsUnlocked) {
    RecordFileEngine other{RecordFileEngine::Options{milliseconds(5000)}};
    ASSERT_TRUE(other.OpenStore(Name()).ok());
    ASSERT_TRUE(engine.LockStore(LockMode::Exclusive).ok());
    std::atomic<bool> added{false};
    std::thread elsewhere([&] {
        EXPECT_TRUE(other.AddEmptyRecord().ok());
        added = true;
    });
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_FALSE(added);
    // Under the lock the count is this engine's to read and change.
    EXPECT_EQ(engine.RecordCount().value, 0);
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    ASSERT_TRUE(engine.UnlockStore().ok());
    elsewhere.join();
    EXPECT_TRUE(added);
    EXPECT_EQ(engine.RecordCount().value, 2);
    ASSERT_TRUE(engine.GoLast().ok());
    EXPECT_EQ(engine.RecordId().value, 2);
}

TEST_F(EngineTest, AChangeUnderTheSharedLockIsRefused) {
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    ASSERT_TRUE(engine.LockStore(LockMode::Shared).ok());
    EXPECT_EQ(engine.WriteField(field::kNumber, "x").error, Error::LockedForReading);
    EXPECT_EQ(engine.AddEmptyRecord().error, Error::LockedForReading);
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "");
    ASSERT_TRUE(engine.UnlockStore().ok());
    EXPECT_TRUE(engine.WriteField(field::kNumber, "x").ok());
}

}  // namespace
}  // namespace tamsel::history::testing
