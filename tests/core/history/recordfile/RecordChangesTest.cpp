// A batch of record changes (ApplyRecordChanges): the bytes successive appends give, updates
// and appends together as one commit, and nothing at all when it cannot be written whole.
#include <array>

#include "EngineFixture.h"
#include "FileSeams.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

struct Values {
    std::string number;
    std::string times;
    std::string descriptions;
    std::string remark;
};

std::vector<FieldValue> FieldsOf(const Values& v) {
    return {{field::kNumber, v.number},
            {field::kTimes, v.times},
            {field::kDescriptions, v.descriptions},
            {field::kRemark, v.remark}};
}

// Three records, one with a chain of three blocks.
const std::array<Values, 3> kThree = {{
    {"A1", "t1\r\n", "d1\r\n", "r1"},
    {"B2", std::string(1300, 'x'), "d2\r\n", ""},
    {"C3", "", "", "r3"},
}};

class RecordChangesTest : public EngineTest {
  protected:
    Status Apply(const std::vector<RecordChange>& changes) {
        return engine.ApplyRecordChanges(changes);
    }
    std::string Field(std::int64_t oneBased, std::string_view name) {
        EXPECT_TRUE(engine.GoTo(oneBased).ok());
        auto value = engine.ReadField(name);
        EXPECT_TRUE(value.ok()) << value.status.detail;
        return value.value;
    }
    static std::string TimesOf(int i) {
        return std::string(100 + 230 * (i % 4), char('a' + i % 26));
    }
    // Forty records, their times in chains of one to three blocks.
    void AppendForty() {
        for (int i = 0; i < 40; ++i) {
            const Values v{"P" + std::to_string(i), TimesOf(i), "d" + std::to_string(i) + "\r\n",
                           ""};
            ASSERT_TRUE(engine.AppendRecord(FieldsOf(v)).ok());
        }
    }
    static std::vector<std::int64_t> EvenPositions() {
        std::vector<std::int64_t> even;
        for (std::int64_t p = 0; p < 40; p += 2) {
            even.push_back(p);
        }
        return even;
    }
    // The odd records of the forty, and nothing else, in a pair the check finds whole.
    void ExpectOddRecordsLeft() {
        const auto report = CheckRecordFilesAt(dir / "Date.edb");
        EXPECT_TRUE(report.ok) << report.damage;
        ASSERT_TRUE(engine.OpenStore(Name()).ok());
        ASSERT_EQ(engine.RecordCount().value, 20);
        for (int i = 1; i < 40; i += 2) {
            EXPECT_EQ(Field(i / 2 + 1, field::kNumber), "P" + std::to_string(i));
            EXPECT_EQ(Field(i / 2 + 1, field::kTimes), TimesOf(i));
        }
    }
};

TEST_F(RecordChangesTest, AppendsGiveTheBytesOfSuccessiveAppends) {
    for (const Values& v : kThree) {
        const auto fields = FieldsOf(v);
        ASSERT_TRUE(engine.AppendRecord(fields).ok());
    }
    const std::string table = Table();
    const std::string blocks = Blocks();

    test::TempDir other;
    WriteEmptyHistory(other.path());
    RecordFileEngine batch;
    ASSERT_TRUE(batch.OpenStore((other.path() / "Date").string()).ok());
    std::vector<RecordChange> changes;
    for (const Values& v : kThree) {
        changes.push_back({RecordChange::kAppendRecord, FieldsOf(v)});
    }
    ASSERT_TRUE(batch.ApplyRecordChanges(changes).ok());
    EXPECT_EQ(test::TempDir::ReadFile(other / "Date.edb"), table);
    EXPECT_EQ(test::TempDir::ReadFile(other / "Date.edt"), blocks);
    EXPECT_EQ(batch.Position().value, 2);  // the last record named
}

TEST_F(RecordChangesTest, UpdatesAndAppendsAreOneCommit) {
    for (const Values& v : kThree) {
        const auto fields = FieldsOf(v);
        ASSERT_TRUE(engine.AppendRecord(fields).ok());
    }
    RecordChanges seen;
    RecordFileEngine watched(RecordFileEngine::Options{milliseconds(200), Durability::Full, &seen});
    ASSERT_TRUE(watched.OpenStore(Name()).ok());
    seen.Clear();
    const std::string grown(2100, 'g');
    const std::vector<RecordChange> changes = {
        {0, {{field::kTimes, grown}}},               // grows to five blocks
        {1, {{field::kTimes, "short\r\n"}}},         // frees two blocks...
        {1, {{field::kDescriptions, "again\r\n"}}},  // ...and is changed once more
        {RecordChange::kAppendRecord, {{field::kNumber, "D4"}, {field::kTimes, "t4\r\n"}}},
        {RecordChange::kAppendRecord, {{field::kNumber, "E5"}}},
    };
    ASSERT_TRUE(watched.ApplyRecordChanges(changes).ok());
    // One journal, marked idle once: the commit. Every commit syncs its journal twice, once
    // before the files change and once for the idle mark.
    int journalSyncs = 0;
    for (std::size_t i = 0; i < seen.kinds.size(); ++i) {
        journalSyncs += seen.kinds[i] == 'S' && seen.files[i] == "Date.edb-journal" ? 1 : 0;
    }
    EXPECT_EQ(journalSyncs, 2) << seen.kinds;
    watched.CloseAllStores();

    ASSERT_TRUE(engine.CloseStore().ok());
    ASSERT_TRUE(engine.OpenStore(Name()).ok());
    EXPECT_EQ(engine.RecordCount().value, 5);
    EXPECT_EQ(Field(1, field::kTimes), grown);
    EXPECT_EQ(Field(1, field::kRemark), "r1");  // untouched fields stay
    EXPECT_EQ(Field(2, field::kTimes), "short\r\n");
    EXPECT_EQ(Field(2, field::kDescriptions), "again\r\n");
    EXPECT_EQ(Field(4, field::kNumber), "D4");
    EXPECT_EQ(Field(4, field::kTimes), "t4\r\n");
    EXPECT_EQ(Field(5, field::kNumber), "E5");
    EXPECT_EQ(engine.RecordId().value, 5);
    const auto report = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_TRUE(report.ok) << report.damage;
}

TEST_F(RecordChangesTest, APositionWithoutARecordWritesNothing) {
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    const std::string table = Table();
    const std::string blocks = Blocks();
    const std::vector<RecordChange> changes = {
        {RecordChange::kAppendRecord, {{field::kNumber, "new"}}},
        {1, {{field::kTimes, "t\r\n"}}},  // there is only record 0
    };
    EXPECT_EQ(Apply(changes).error, Error::NoCurrentRecord);
    const std::vector<RecordChange> unknownField = {
        {RecordChange::kAppendRecord, {{field::kNumber, "new"}}},
        {0, {{"no such field", "x"}}},
    };
    EXPECT_FALSE(Apply(unknownField).ok());
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Blocks(), blocks);
    EXPECT_EQ(engine.RecordCount().value, 1);
}

// The files refuse every change from the k-th on: each k stops the commit at another step.
// The next open finds the history exactly as it was before the batch, until k lets it end.
TEST_F(RecordChangesTest, AFailureAtAnyStepLeavesTheFilesAsTheyWere) {
    for (const Values& v : kThree) {
        const auto fields = FieldsOf(v);
        ASSERT_TRUE(engine.AppendRecord(fields).ok());
    }
    engine.CloseAllStores();
    const std::string table = Table();
    const std::string blocks = Blocks();
    const std::string grown(1700, 'q');
    const std::vector<RecordChange> changes = {
        {1, {{field::kTimes, grown}}},
        {0, {{field::kRemark, "changed"}}},
        {RecordChange::kAppendRecord, {{field::kNumber, "N"}, {field::kDescriptions, grown}}},
    };
    bool completed = false;
    for (std::int64_t k = 1; !completed && k < 100; ++k) {
        {
            RefuseFrom faults(k);
            RecordFileEngine failing(
                RecordFileEngine::Options{milliseconds(200), Durability::Full, &faults});
            ASSERT_TRUE(failing.OpenStore(Name()).ok());
            completed = failing.ApplyRecordChanges(changes).ok();
        }
        RecordFileEngine next;  // rolls back what the failed commit left
        ASSERT_TRUE(next.OpenStore(Name()).ok()) << "step " << k;
        next.CloseAllStores();
        if (!completed) {
            EXPECT_EQ(Table(), table) << "step " << k;
            EXPECT_EQ(Blocks(), blocks) << "step " << k;
        }
    }
    ASSERT_TRUE(completed);
    EXPECT_NE(Table(), table);
    const auto report = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_TRUE(report.ok) << report.damage;
}

// Lets the changes before the one numbered `at` (1-based, syncs not counted) through, lets
// only half of that one's bytes reach the file, and refuses every change after it, the
// rollback's too: as far as the files can tell, a crash in the middle of that write.
class TearAt final : public FileFaults {
  public:
    explicit TearAt(std::int64_t at) : at_(at) {}
    std::int64_t BeforeChange(const FileChange& change) override {
        if (change.kind == FileChange::Kind::Sync) {
            return seen_ > at_ ? -1 : 0;
        }
        ++seen_;
        if (seen_ == at_ && change.kind == FileChange::Kind::Write) {
            return change.size / 2;
        }
        return seen_ >= at_ ? -1 : change.size;
    }
    void Torn(const FileChange&) override {}

  private:
    std::int64_t at_;
    std::int64_t seen_ = 0;
};

// A purge of every other record frees chains that lie between kept ones, thousands of blocks
// in a large store. A crash in the middle of any of its writes leaves the old pair exactly,
// once the next open has rolled it back (or the purged pair, when the tear fell on the
// commit's mark); the purge let through removes exactly the records asked for.
// The chains a purge frees lie between the ones it keeps; their blocks go to the block file
// in a few writes, the kept blocks between them written back as they were.
TEST_F(RecordChangesTest, APurgeWritesTheChainsItFreesInAFewWrites) {
    AppendForty();
    engine.CloseAllStores();
    RecordChanges seen;
    {
        RecordFileEngine watched(
            RecordFileEngine::Options{milliseconds(200), Durability::NoSync, &seen});
        ASSERT_TRUE(watched.OpenStore(Name()).ok());
        seen.Clear();
        ASSERT_TRUE(watched.PurgeRecords(EvenPositions()).ok());
    }
    int blockWrites = 0;
    for (std::size_t i = 0; i < seen.kinds.size(); ++i) {
        blockWrites += seen.kinds[i] == 'W' && seen.files[i] == "Date.edt" ? 1 : 0;
    }
    EXPECT_GE(blockWrites, 1);
    EXPECT_LE(blockWrites, 2) << seen.kinds;  // twenty chains freed, one apart from the next
    ExpectOddRecordsLeft();
}

TEST_F(RecordChangesTest, APurgeTornAtAnyWriteIsRolledBackToTheOldPair) {
    AppendForty();
    engine.CloseAllStores();
    const std::string table = Table();
    const std::string blocks = Blocks();
    const std::vector<std::int64_t> even = EvenPositions();
    // The pair the purge leaves when nothing stops it.
    std::string purgedTable;
    std::string purgedBlocks;
    {
        ASSERT_TRUE(engine.OpenStore(Name()).ok());
        ASSERT_TRUE(engine.PurgeRecords(even).ok());
        engine.CloseAllStores();
        purgedTable = Table();
        purgedBlocks = Blocks();
        test::TempDir::WriteFile(dir / "Date.edb", table);
        test::TempDir::WriteFile(dir / "Date.edt", blocks);
    }
    bool completed = false;
    for (std::int64_t k = 1; !completed && k < 200; ++k) {
        {
            TearAt faults(k);
            RecordFileEngine failing(
                RecordFileEngine::Options{milliseconds(200), Durability::Full, &faults});
            ASSERT_TRUE(failing.OpenStore(Name()).ok());
            completed = failing.PurgeRecords(even).ok();
        }
        RecordFileEngine next;  // rolls back what the torn change left
        ASSERT_TRUE(next.OpenStore(Name()).ok()) << "write " << k;
        next.CloseAllStores();
        if (!completed) {
            // Before the purge, or after it when the tear fell on the commit's own mark.
            const bool before = Table() == table && Blocks() == blocks;
            const bool after = Table() == purgedTable && Blocks() == purgedBlocks;
            ASSERT_TRUE(before || after) << "write " << k;
            if (after) {
                test::TempDir::WriteFile(dir / "Date.edb", table);
                test::TempDir::WriteFile(dir / "Date.edt", blocks);
            }
        }
    }
    EXPECT_TRUE(Table() == purgedTable && Blocks() == purgedBlocks);
    ASSERT_TRUE(completed);
    ExpectOddRecordsLeft();
}

}  // namespace
}  // namespace tamsel::history::testing
