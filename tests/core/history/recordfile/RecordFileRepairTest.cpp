// What a crash of the engine that changed the files in place left behind, built by hand: the
// check calls it repairable, the first open mends it without giving away a block in use or
// losing a readable record, and damage is left alone until the tool's repair, which keeps a
// backup first.
#include <gtest/gtest.h>

#include <functional>

#include "HandBuilt.h"
#include "StoreScript.h"
#include "ToolRunner.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryFiles.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using test::G;

struct Row {
    std::string number;
    std::string times;
    std::string descriptions;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(RecordFileEngine& engine) {
    const std::array<FieldRef, 3> fields = {field::kNumber, field::kTimes, field::kDescriptions};
    auto rows = engine.ReadRecords(0, 1000, fields);
    std::vector<Row> out;
    for (const auto& r : rows.value) {
        out.push_back({r.values[0], r.values[1], r.values[2]});
    }
    return out;
}

struct OldCrash {
    const char* name;
    std::function<PairBytes()> files;
    std::vector<Row> readable;  // every record, as the repaired pair must read back
};

class AnOldCrash : public ::testing::TestWithParam<OldCrash> {
  protected:
    void SetUp() override {
        WritePair(dir.path(), GetParam().files());
        name = (dir.path() / "Date").string();
    }
    test::TempDir dir;
    std::string name;
};

TEST_P(AnOldCrash, IsRepairableAndTheFirstOpenMendsIt) {
    const auto before = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_FALSE(before.ok);
    EXPECT_TRUE(before.repairable) << before.damage;
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore(name).ok());
    const auto after = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_TRUE(after.ok) << after.damage;
    EXPECT_EQ(Rows(engine), GetParam().readable);
    // New values take free or new blocks only: every record still reads the same.
    const std::string times(1400, 'n');
    const std::string descriptions(700, 'm');
    const std::array<FieldValue, 3> added = {
        {{field::kNumber, "NEW"}, {field::kTimes, times}, {field::kDescriptions, descriptions}}};
    ASSERT_TRUE(engine.AppendRecord(added).ok());
    auto rows = Rows(engine);
    ASSERT_EQ(rows.size(), GetParam().readable.size() + 1);
    EXPECT_EQ(rows.back(), (Row{"NEW", times, descriptions}));
    rows.pop_back();
    EXPECT_EQ(rows, GetParam().readable);
    EXPECT_TRUE(CheckRecordFilesAt(dir / "Date.edb").ok);
}

TEST_P(AnOldCrash, DeletingEveryRecordFreesEveryBlock) {
    HistoryStore store(dir.path());
    std::vector<Text> numbers;
    for (const auto& row : GetParam().readable) {
        numbers.push_back(row.number);
    }
    DeleteResult deleted;
    store.DeleteCheckedEntries(numbers, nullptr, [&](const DeleteResult& r) { deleted = r; });
    EXPECT_TRUE(deleted.status.ok()) << deleted.status.detail;
    EXPECT_EQ(deleted.removed, std::int64_t(GetParam().readable.size()));
    EXPECT_TRUE(
        ReadPair(dir.path()) ==
        (PairBytes{HistoryTableHead(0, At32(ReadPair(dir.path()).table, 20)), BlockHead(1, 0, 0)}));
}

const std::string kLong = std::string(500, 'a') + "tail";

INSTANTIATE_TEST_SUITE_P(
    Cases, AnOldCrash,
    ::testing::Values(
        // A purge of B moved C down and was killed before it wrote the count: C is there
        // twice, sharing its chain, and B's block was never freed.
        OldCrash{"PurgeCutShort",
                 [] {
                     const auto c = HistoryRecord(3, "C", "", 4, 0, "");
                     return PairBytes{
                         HistoryTableHead(3, 4) + HistoryRecord(1, "A", "", 1, 3, "") + c + c,
                         BlockHead(6, 0, 0) + DataBlock(0, 2, kLong.substr(0, 500)) +
                             DataBlock(1, 0, "tail") + DataBlock(0, 0, "a-d") +
                             DataBlock(0, 0, "c-t") + DataBlock(0, 0, "b-t")};
                 },
                 {{"A", kLong, "a-d"}, {"C", "c-t", ""}}},
        // A purge that wrote the count but was killed before it cut the table.
        OldCrash{"PurgeCutBeforeTheCut",
                 [] {
                     return PairBytes{HistoryTableHead(1, 3) + HistoryRecord(2, "B", "", 1, 0, "") +
                                          HistoryRecord(2, "B", "", 1, 0, ""),
                                      BlockHead(2, 0, 0) + DataBlock(0, 0, "b")};
                 },
                 {{"B", "b", ""}}},
        // An append of blocks whose header was never written: the total is too small, and
        // an add would have handed out block 2, which A's trace uses.
        OldCrash{"TotalTooSmall",
                 [] {
                     return PairBytes{HistoryTableHead(1, 2) + HistoryRecord(1, "A", "", 1, 0, ""),
                                      BlockHead(2, 0, 0) + DataBlock(0, 2, kLong.substr(0, 500)) +
                                          DataBlock(1, 0, "tail")};
                 },
                 {{"A", kLong, ""}}},
        // Blocks that nothing reaches, and a free list whose head is B's block.
        OldCrash{"LeakedBlocksAndAFreeListIntoAValue",
                 [] {
                     return PairBytes{HistoryTableHead(2, 3) + HistoryRecord(1, "A", "", 1, 0, "") +
                                          HistoryRecord(2, "B", "", 4, 0, ""),
                                      BlockHead(5, 1, 4) + DataBlock(0, 0, "a") + FreeBlock(0, 0) +
                                          FreeBlock(0, 0) + DataBlock(0, 0, "b")};
                 },
                 {{"A", "a", ""}, {"B", "b", ""}}},
        // A rewrite killed halfway: B's new chain starts in block 3 but goes on in A's block
        // 2, whose previous link names block 1.
        OldCrash{"ChainsSharingABlock",
                 [] {
                     return PairBytes{HistoryTableHead(2, 3) + HistoryRecord(1, "A", "", 1, 0, "") +
                                          HistoryRecord(2, "B", "", 3, 0, ""),
                                      BlockHead(4, 0, 0) + DataBlock(0, 2, kLong.substr(0, 500)) +
                                          DataBlock(1, 0, "tail") +
                                          DataBlock(0, 2, std::string(500, 'b'))};
                 },
                 {{"A", kLong, ""}, {"B", std::string(500, 'b') + "tail", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A's trace goes on in a block beyond the file (lost), and block 2 belongs to nothing: it may
// be the lost part, so the open leaves it; the tool's repair empties the value.
PairBytes Damaged() {
    return {HistoryTableHead(2, 3) + HistoryRecord(1, "A", "", 1, 3, "") +
                HistoryRecord(2, "B", "", 0, 0, ""),
            BlockHead(4, 0, 0) + DataBlock(0, 9, std::string(500, 'x')) + FreeBlock(0, 0) +
                DataBlock(0, 0, "d")};
}

TEST(Damage, IsLeftAloneByTheOpenAndNoBlockItMayOwnIsHandedOut) {
    test::TempDir dir;
    WritePair(dir.path(), Damaged());
    const auto report = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_FALSE(report.repairable);
    EXPECT_NE(report.damage.find("block 9"), std::string::npos) << report.damage;
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_TRUE(ReadPair(dir.path()) == Damaged());
    EXPECT_EQ(engine.ReadField(field::kTimes).status.error, Error::Damaged);
    ASSERT_TRUE(engine.GoLast().ok());
    ASSERT_TRUE(engine.WriteField(field::kTimes, "new").ok());
    EXPECT_EQ(At32(ReadPair(dir.path()).table, 692 + 1572 + 1004), 4);  // a new block, not 2
}

// The backup before a repair is the whole file or nothing: a source that cannot be read
// (missing, or a folder whose read fails) leaves an older copy as it was.
TEST(Damage, TheBackupCopyIsWholeOrNotMade) {
    test::TempDir dir;
    const std::string bytes = std::string(70000, 'a') + "end";
    test::TempDir::WriteFile(dir / "from", bytes);
    test::TempDir::WriteFile(dir / "to", "older copy");
    ASSERT_TRUE(CopyDurably(dir / "from", dir / "to").ok());
    EXPECT_EQ(test::TempDir::ReadFile(dir / "to"), bytes);
    EXPECT_EQ(CopyDurably(dir / "missing", dir / "to").error, Error::NotFound);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(CopyDurably(dir / "folder", dir / "to").ok());
    EXPECT_EQ(test::TempDir::ReadFile(dir / "to"), bytes);
}

TEST(Damage, TheToolsRepairKeepsABackupAndEmptiesOnlyTheLostValue) {
    test::TempDir dir;
    WritePair(dir.path(), Damaged());
    const auto check = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.output.rfind("damage: ", 0), 0u) << check.output;

    const auto repair = RunTool("repair " + Quoted(dir.path()));
    EXPECT_EQ(repair.exitCode, 0) << repair.output;
    EXPECT_NE(repair.output.find("mended: record 1, field 3: value cannot be read; emptied"),
              std::string::npos)
        << repair.output;
    EXPECT_NE(repair.output.find("ok: 2 records, 4 blocks (2 free)"), std::string::npos)
        << repair.output;
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb.before-repair"), Damaged().table);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt.before-repair"), Damaged().blocks);
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_EQ(Rows(engine), (std::vector<Row>{{"A", "", "d"}, {"B", "", ""}}));
}

TEST(Damage, RepairOfASoundPairChangesNothing) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    HistoryStore store(dir.path());
    Apply(store, AddOp("SF1", 30, 1));
    Apply(store, AddOp("SF2", 3, 2));
    Apply(store, UpdateOp("SF1", 2, 3));
    const PairBytes before = ReadPair(dir.path());
    const auto repair = RunTool("repair " + Quoted(dir.path()));
    EXPECT_EQ(repair.exitCode, 0) << repair.output;
    EXPECT_EQ(repair.output.find("mended"), std::string::npos) << repair.output;
    EXPECT_TRUE(ReadPair(dir.path()) == before);
}

}  // namespace
}  // namespace tamsel::history::testing
