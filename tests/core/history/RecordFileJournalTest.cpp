// The journal and the store lock, in one process: the order of a commit's writes and syncs,
// rolling back what a change left behind (by the engine, the tool, a reset), refusing a
// journal that is not whole, and the lock held across calls.
#include <atomic>
#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "FileSeams.h"
#include "StoreScript.h"
#include "ToolRunner.h"
#include "core/history/HistoryStore.h"
#include "core/history/StoreLock.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

RecordFileEngine::Options With(Durability durability, FileFaults* faults) {
    return {milliseconds(200), durability, faults};
}

struct OrderCase {
    const char* name;
    std::function<Status(RecordFileEngine&)> change;
    const char* full;    // the changes and syncs with Durability::Full, in order
    const char* noSync;  // with Durability::NoSync
};

class CommitOrder : public ::testing::TestWithParam<OrderCase> {
  protected:
    std::string Run(Durability durability) {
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
        RecordChanges changes;
        RecordFileEngine engine(With(durability, &changes));
        EXPECT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        changes.kinds.clear();
        EXPECT_TRUE(GetParam().change(engine).ok());
        EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
        return changes.kinds;
    }
};

// The journal (one write), its sync and its directory's, then the files' writes and cuts,
// their syncs, and the journal's removal with its directory's sync.
TEST_P(CommitOrder, JournalFirstThenTheFilesThenTheRemoval) {
    EXPECT_EQ(Run(Durability::Full), GetParam().full);
    EXPECT_EQ(Run(Durability::NoSync), GetParam().noSync);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitOrder,
    ::testing::Values(
        OrderCase{"TextOnly", [](RecordFileEngine& e) { return e.WriteField(field::kRemark, "r"); },
                  "WSSWSRS", "WWR"},
        // The trace keeps its first block, so the record's bytes stay and are not written.
        OrderCase{"ShorterTraceCutsTheBlockFile",
                  [](RecordFileEngine& e) { return e.WriteField(field::kTimes, "short"); },
                  "WSSWWTSRS", "WWWTR"},
        OrderCase{"NothingChanges",
                  [](RecordFileEngine& e) { return e.WriteField(field::kNumber, "SF1"); }, "", ""},
        OrderCase{"AppendWithATrace",
                  [](RecordFileEngine& e) {
                      const std::array<FieldValue, 1> values = {{{field::kTimes, "x"}}};
                      return e.AppendRecord(values);
                  },
                  "WSSWWWWSSRS", "WWWWWR"},
        OrderCase{"Purge",
                  [](RecordFileEngine& e) {
                      const std::int64_t first = 0;
                      return e.PurgeRecords({&first, 1});
                  },
                  "WSSWWTTSSRS", "WWWTTR"}),
    [](const auto& info) { return std::string(info.param.name); });

// A change refused from its `from`-th file change on, as a crash would stop it: the journal
// stays behind.
void StopChange(const std::filesystem::path& dir, std::int64_t from,
                const std::function<Status(RecordFileEngine&)>& change) {
    RefuseFrom refuse(from);
    RecordFileEngine engine(With(Durability::NoSync, &refuse));
    ASSERT_TRUE(engine.OpenStore((dir / "Date").string()).ok());
    EXPECT_FALSE(change(engine).ok());
    ASSERT_TRUE(std::filesystem::exists(dir / "Date.edb-journal"));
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
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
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
        record.kinds.clear();
        ASSERT_TRUE(purgeFirst(engine).ok());
        changes = record.kinds;
    }
    ASSERT_EQ(changes.back(), 'R');
    int torn = 0;
    for (std::int64_t stop = 2; stop <= std::int64_t(changes.size()); ++stop) {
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
