// The two files byte for byte: the empty images, records, chains, the free list, purge and
// the repair on open.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "EngineFixture.h"
#include "core/history/recordfile/RecordFileRules.h"

namespace tamsel::history::testing {
namespace {

using namespace std::chrono;

// Days since 1899-12-30 00:00 as a point in time, to the second.
sys_seconds FromDays(std::string_view doubleBytes) {
    // Copies the eight stored bytes into a double in host byte order, then rounds days times 86400
    // to whole seconds. For example, 1.5 days gives 129600 seconds, which is 1899-12-31 12:00.
    double days = 0;
    std::memcpy(&days, doubleBytes.data(), 8);
    return sys_days{1899y / December / 30} + seconds(std::llround(days * 86400));
}

TEST(EmptyImages, TableImageIsTheHeaderAndEightDescriptors) {
    const auto image = EmptyTableTemplate();
    // 692 is a 116-byte header followed by eight 72-byte field descriptors (116 + 8 * 72). Each
    // descriptor starts with its field name.
    ASSERT_EQ(image.size(), 692u);
    EXPECT_EQ(std::string(image), HistoryTableHead(0, 1));
    // The header keeps its time stamp at offset 8, as a double counting days.
    EXPECT_EQ(FromDays(image.substr(8, 8)), sys_days{2013y / April / 19} + 8h + 16min + 18s);
    // The field names are GBK.
    EXPECT_EQ(image.substr(116, 4), test::G("单号"));
    // Descriptor 5 starts at 116 + 360 = 476. The GBK 备用1 takes five bytes: two for each character
    // and one for the digit.
    EXPECT_EQ(image.substr(116 + 5 * 72, 5), test::G("备用1"));
}

TEST(EmptyImages, BlockImageIsBlockZero) {
    const auto image = EmptyBlockTemplate();
    ASSERT_EQ(image.size(), 512u);
    // Block zero carries only the block file's header, and the file's own data blocks start at
    // block 1.
    EXPECT_EQ(std::string(image), BlockHead(1, 0, 0));
    EXPECT_EQ(FromDays(image.substr(8, 8)), sys_days{2013y / April / 18} + 14h + 25min + 22s);
}

TEST(EmptyImages, FieldNameConstantsAreGbk) {
    EXPECT_EQ(field::kNumber, test::G("单号"));
    EXPECT_EQ(field::kCompany, test::G("公司"));
    EXPECT_EQ(field::kTimes, test::G("时间"));
    EXPECT_EQ(field::kDescriptions, test::G("内容"));
    EXPECT_EQ(field::kRemark, test::G("备注"));
    EXPECT_EQ(field::kSpare1, test::G("备用1"));
    EXPECT_EQ(field::kSpare2, test::G("备用2"));
    EXPECT_EQ(field::kSpare3, test::G("备用3"));
}

// A block's data after its used bytes must be zero: a stray byte anywhere there, the first
// one and the last one included, is found; one within the used bytes is not.
TEST(BlockRules, DataAfterTheUsedBytesMustBeZero) {
    // One case is how many data bytes count as used, where a stray byte sits, and whether the
    // check should call the rest all zero.
    struct Case {
        std::int64_t used;
        std::int64_t strayAt;  // data offset of a non-zero byte; -1 for none
        bool zero;
    };
    // The cases put a stray byte just inside and just past the used bytes, and at the last of the
    // 500 data bytes. With 500 used there is no tail left to check, so a byte at 499 passes.
    for (const Case c :
         {Case{0, -1, true}, Case{0, 0, false}, Case{0, 499, false}, Case{100, 99, true},
          Case{100, 100, false}, Case{100, 101, false}, Case{100, 499, false},
          Case{499, 499, false}, Case{500, 499, true}, Case{500, -1, true}}) {
        std::array<char, format::kBlockSize> block{};
        // The used bytes are filled non-zero so that only a stray byte past them can make the
        // check fail.
        std::fill_n(block.begin() + format::kDataOffset, c.used, 'x');
        if (c.strayAt >= 0) {
            block[std::size_t(format::kDataOffset + c.strayAt)] = 'y';
        }
        EXPECT_EQ(rules::DataIsZeroAfter(block.data(), c.used), c.zero)
            << "used " << c.used << ", stray byte at " << c.strayAt;
    }
}

// The fixture starts from the empty images, so no record is current yet. Descriptor 3 is the
// byte-set field, and the last field starts at 1552 of a 1572-byte record.
TEST_F(EngineTest, EmptyImageOpensWithNoRecords) {
    EXPECT_EQ(engine.RecordCount().value, 0);
    EXPECT_EQ(engine.ReadField(field::kNumber).status.error, Error::NoCurrentRecord);
    const auto fields = engine.Fields().value;
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[3].name, test::G("内容"));
    EXPECT_EQ(fields[3].type, format::FieldType::ByteSet);
    EXPECT_EQ(fields[7].offset, 1552);
}

// An appended record is 1572 zero bytes after the 692-byte header, except its 4-byte id. The id is
// taken from the header's next id at offset 20, which then moves on by one.
TEST_F(EngineTest, FirstAppendIsRecordOneAtOffset692) {
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    const auto table = Table();
    ASSERT_EQ(table.size(), 692u + 1572u);
    EXPECT_EQ(At32(table, 692), 1);
    EXPECT_EQ(table.substr(696), std::string(1568, '\0'));
    EXPECT_EQ(At32(table, 16), 1);  // count
    EXPECT_EQ(At32(table, 20), 2);  // next id
    // Positions count from 0, and the new record becomes the current one.
    EXPECT_EQ(engine.Position().value, 0);
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "");
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "");
    EXPECT_EQ(engine.RecordId().value, 1);
}

// size is how long a value to store; used is the used-byte count expected in each block of its
// chain.
struct ChainCase {
    std::size_t size;
    std::vector<std::int32_t> used;  // per block, blocks 1, 2, ...
};

class ChainSizes : public EngineTest, public ::testing::WithParamInterface<ChainCase> {};

// A value is cut into 500-byte pieces in blocks 1 to n. Each piece is linked to the one before and
// the one after, and 0 ends the chain both ways. Block 0 can be used as the end mark because it is
// never a data block. For example, 1001 bytes become 500, 500 and 1 bytes in four blocks, a
// 2048-byte file.
TEST_P(ChainSizes, ValueFillsBlocksOf500Bytes) {
    const auto& c = GetParam();
    const std::string value = Bytes(c.size);
    AddWithTimes(value);
    const auto blocks = Blocks();
    const auto n = std::int32_t(c.used.size());
    ASSERT_EQ(blocks.size(), std::size_t(512 * (n + 1)));
    // The total at offset 16 counts block zero too.
    EXPECT_EQ(At32(blocks, 16), n + 1);  // total
    // The times field stores its chain's first block at record offset 1004.
    EXPECT_EQ(At32(Table(), 692 + 1004), 1);
    for (std::int32_t b = 1; b <= n; ++b) {
        const auto links = LinksOf(blocks, b);
        EXPECT_EQ(links.prev, b - 1);
        EXPECT_EQ(links.next, b == n ? 0 : b + 1);
        EXPECT_EQ(links.used, c.used[std::size_t(b - 1)]);
        // Block b's data starts 12 bytes into the block, after its links.
        EXPECT_EQ(blocks.substr(std::size_t(512 * b + 12), std::size_t(links.used)),
                  value.substr(std::size_t(500 * (b - 1)), std::size_t(links.used)));
        // The unused rest of each block must be zero bytes.
        EXPECT_EQ(
            blocks.substr(std::size_t(512 * b + 12 + links.used), std::size_t(500 - links.used)),
            std::string(std::size_t(500 - links.used), '\0'));
    }
    EXPECT_EQ(engine.ReadField(field::kTimes).value, value);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChainSizes,
                         ::testing::Values(ChainCase{1, {1}}, ChainCase{500, {500}},
                                           ChainCase{1000, {500, 500}},
                                           ChainCase{1001, {500, 500, 1}}));

// A byte set's length comes from the blocks' used counts, not from a terminator, so embedded zero
// bytes survive.
TEST_F(EngineTest, ByteSetsKeepZeroBytes) {
    const std::string value("a\0b\0\0c", 6);
    AddWithTimes(value);
    EXPECT_EQ(engine.ReadField(field::kTimes).value, value);
}

// Times takes blocks 1 to 3 (500, 500, 200) and descriptions takes block 4. Shrinking times to 100
// bytes reuses block 1 and frees blocks 2 and 3 in chain order.
TEST_F(EngineTest, ShorterRewriteKeepsFirstBlockAndFreesTheRest) {
    AddWithTimes(Bytes(1200));                                                   // blocks 1, 2, 3
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, Bytes(300, 'k')).ok());  // block 4
    ASSERT_TRUE(engine.WriteField(field::kTimes, Bytes(100, 'z')).ok());
    auto blocks = Blocks();
    EXPECT_EQ(At32(Table(), 692 + 1004), 1);
    EXPECT_EQ(LinksOf(blocks, 1).used, 100);
    EXPECT_EQ(LinksOf(blocks, 1).next, 0);
    // Only blocks at the end of the file are cut off, and block 4 is last and still used.
    EXPECT_EQ(At32(blocks, 16), 5);  // block 4 is still in use: no shrink
    EXPECT_EQ(At32(blocks, 20), 2);  // free count
    EXPECT_EQ(At32(blocks, 24), 2);  // free-list head
    // The freed blocks stay linked both ways as a free list: 2 then 3, and 0 ends it.
    EXPECT_EQ(blocks.substr(512 * 2, 512), FreeBlock(0, 3));
    EXPECT_EQ(blocks.substr(512 * 3, 512), FreeBlock(2, 0));
    EXPECT_EQ(engine.ReadField(field::kTimes).value, Bytes(100, 'z'));

    // A longer value reuses its own block first, then the free-list head.
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, Bytes(1000, 'q')).ok());
    blocks = Blocks();
    EXPECT_EQ(LinksOf(blocks, 4).next, 2);
    EXPECT_EQ(LinksOf(blocks, 2).prev, 4);
    EXPECT_EQ(At32(blocks, 20), 1);
    EXPECT_EQ(At32(blocks, 24), 3);
    // Block 3 becomes the new head, so its prev link is cleared to 0.
    EXPECT_EQ(blocks.substr(512 * 3, 512), FreeBlock(0, 0));
    EXPECT_EQ(engine.ReadField(field::kDescriptions).value, Bytes(1000, 'q'));
}

// Times takes blocks 1 and 2 and descriptions takes block 3. An empty value frees the whole chain
// and stores 0 as the chain head.
TEST_F(EngineTest, RewriteWithEmptyFreesTheChainAndStoresZero) {
    AddWithTimes(Bytes(700));                                        // blocks 1, 2
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, "x").ok());  // block 3
    ASSERT_TRUE(engine.WriteField(field::kTimes, "").ok());
    const auto blocks = Blocks();
    EXPECT_EQ(At32(Table(), 692 + 1004), 0);
    EXPECT_EQ(At32(blocks, 16), 4);
    EXPECT_EQ(At32(blocks, 20), 2);
    EXPECT_EQ(At32(blocks, 24), 1);
    // Block 3 is still in use, so the file keeps all four blocks and the two freed ones form the
    // list 1 then 2.
    EXPECT_EQ(blocks.substr(512, 1024), FreeBlock(0, 2) + FreeBlock(1, 0));
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "");
}

// Freed blocks at the end of the file are cut off: with blocks 2 to 4 freed, only blocks 0 and 1
// remain (1024 bytes).
TEST_F(EngineTest, FreeingTheLastBlocksShrinksTheBlockFile) {
    AddWithTimes("t");                                                       // block 1
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, Bytes(1200)).ok());  // blocks 2..4
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, "").ok());
    auto blocks = Blocks();
    EXPECT_EQ(blocks.size(), 1024u);
    EXPECT_EQ(At32(blocks, 16), 2);
    EXPECT_EQ(At32(blocks, 20), 0);
    EXPECT_EQ(At32(blocks, 24), 0);

    // With a free block below, the cut runs through it and unlinks it too.
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, Bytes(1200)).ok());  // blocks 2..4
    // Block 1 is now free and sits in front of blocks 2 to 4, which are freed next. The cut then
    // runs down to block zero.
    ASSERT_TRUE(engine.WriteField(field::kTimes, "").ok());                  // frees block 1
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, "").ok());
    blocks = Blocks();
    EXPECT_EQ(blocks.size(), 512u);
    // Only block zero is left, and the total counts it: 512 / 512 = 1.
    EXPECT_EQ(At32(blocks, 16), std::int32_t(blocks.size() / 512));
    EXPECT_EQ(At32(blocks, 20), 0);
    EXPECT_EQ(At32(blocks, 24), 0);
}

// Each record's times value is 602 bytes, so it takes two blocks. A1 gets blocks 1 and 2, B2 gets
// 3 and 4, and C3 gets 5 and 6.
TEST_F(EngineTest, PurgeKeepsOrderAndNextIdAndGoesToTheFirstRecord) {
    for (const char* number : {"A1", "B2", "C3"}) {
        AddWithTimes(std::string(number) + Bytes(600));
        ASSERT_TRUE(engine.WriteField(field::kNumber, number).ok());
    }
    // GoTo counts from 1: GoTo(2) reaches the second record, which sits at 692 + 1572.
    ASSERT_TRUE(engine.GoTo(2).ok());
    ASSERT_TRUE(engine.MarkDeleted().ok());
    ASSERT_TRUE(engine.MarkDeleted().ok());  // a marked record stays marked
    // Marking a record deleted negates its id, and a second mark leaves it at -2 rather than
    // flipping it back.
    EXPECT_EQ(At32(Table(), 692 + 1572), -2);
    ASSERT_TRUE(engine.GoLast().ok());
    ASSERT_TRUE(engine.Purge().ok());

    // Purge drops the marked record, keeps the others in their order, and makes the first record
    // current, whatever record was current before.
    EXPECT_EQ(engine.Position().value, 0);
    EXPECT_EQ(engine.RecordCount().value, 2);
    const auto table = Table();
    EXPECT_EQ(table.size(), 692u + 2 * 1572u);
    EXPECT_EQ(At32(table, 20), 4);  // next id unchanged
    EXPECT_EQ(At32(table, 692), 1);
    EXPECT_EQ(At32(table, 692 + 1572), 3);
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "A1");
    ASSERT_TRUE(engine.Skip().ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "C3");
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "C3" + Bytes(600));
    // B2's two blocks (3 and 4) are free now.
    const auto blocks = Blocks();
    // B2's blocks are freed but not cut, since blocks 5 and 6 after them stay in use.
    EXPECT_EQ(At32(blocks, 20), 2);
    EXPECT_EQ(LinksOf(blocks, 3).used, 0);
    EXPECT_EQ(LinksOf(blocks, 4).used, 0);
}

// The first batch read sees a one-block file. The 5000-byte value then adds ten more blocks, and
// the second read must reach them.
TEST_F(EngineTest, BatchReadsStayRightWhileTheBlockFileGrows) {
    AddWithTimes("first");
    const std::array<FieldRef, 2> fields = {field::kTimes, field::kDescriptions};
    ASSERT_TRUE(engine.ReadRecords(0, 1, fields).ok());  // maps the small block file
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, Bytes(5000)).ok());
    const auto rows = engine.ReadRecords(0, 1, fields);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value.size(), 1u);
    EXPECT_EQ(rows.value[0].values[0], "first");
    EXPECT_EQ(rows.value[0].values[1], Bytes(5000));
}

// The remark slot is 500 bytes at record offset 1012 and spare1 is 20 bytes at 1512. A full slot
// holds its width with no terminator.
TEST_F(EngineTest, TextSlotsHoldUpToTheirWidthWithoutTerminator) {
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    const std::string five = Bytes(500);
    ASSERT_TRUE(engine.WriteField(field::kRemark, five).ok());
    EXPECT_EQ(Table().substr(692 + 1012, 500), five);
    EXPECT_EQ(Table().substr(692 + 1512, 20), std::string(20, '\0'));  // neighbour untouched
    EXPECT_EQ(engine.ReadField(field::kRemark).value, five);
    // A value longer than the slot is cut to its width and the write still succeeds. The same
    // holds for spare1's 25 bytes, which become 20.
    ASSERT_TRUE(engine.WriteField(field::kRemark, five + "Z").ok());
    EXPECT_EQ(engine.ReadField(field::kRemark).value, five);
    ASSERT_TRUE(engine.WriteField(field::kSpare1, Bytes(25)).ok());
    EXPECT_EQ(engine.ReadField(field::kSpare1).value, Bytes(20));
    EXPECT_EQ(engine.ReadField(field::kSpare2).value, "");
    // A shorter text clears the rest of the slot.
    ASSERT_TRUE(engine.WriteField(field::kRemark, "ab").ok());
    // Padded gives "ab" followed by zero bytes up to 500.
    EXPECT_EQ(Table().substr(692 + 1012, 500), Padded("ab", 500));
}

TEST_F(EngineTest, FieldsByNameIgnoreCaseOrByNumber) {
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    // Field numbers count from 1, so 1 is the number field, and 0 and 9 lie outside the eight
    // fields.
    ASSERT_TRUE(engine.WriteField(1, "n1").ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "n1");
    EXPECT_EQ(engine.ReadField(9).status.error, Error::NoSuchField);
    EXPECT_EQ(engine.ReadField(0).status.error, Error::NoSuchField);
    EXPECT_EQ(engine.ReadField("nope").status.error, Error::NoSuchField);
}

TEST_F(EngineTest, PositionsFollowGoToAndSkip) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine.AddEmptyRecord().ok());
    }
    struct Step {
        std::function<Status()> op;
        bool ok;
        std::int64_t position;
    };
    // With three records (positions 0 to 2), GoTo clamps to the first or last record. Skip may go
    // one past either end: 3 after the last, -1 before the first. A further Skip outward fails and
    // leaves the position as it was.
    const std::vector<Step> steps = {
        {[&] { return engine.GoFirst(); }, true, 0}, {[&] { return engine.GoTo(9); }, true, 2},
        {[&] { return engine.GoTo(-4); }, true, 0},  {[&] { return engine.Skip(5); }, true, 3},
        {[&] { return engine.Skip(1); }, false, 3},  {[&] { return engine.Skip(0); }, true, 3},
        {[&] { return engine.Skip(-9); }, true, -1}, {[&] { return engine.Skip(-1); }, false, -1},
        {[&] { return engine.GoLast(); }, true, 2},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].op().ok(), steps[i].ok) << "step " << i;
        EXPECT_EQ(engine.Position().value, steps[i].position) << "step " << i;
    }
    // At position -1 there is no current record to read.
    ASSERT_TRUE(engine.Skip(-9).ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).status.error, Error::NoCurrentRecord);
}

TEST(EngineOpen, NamesResolveToFullPathsWithTheDefaultExtension) {
    const auto cwd = std::filesystem::current_path();
    // Relative names are joined to the working directory, and paths are normalised. .edb is added
    // only when the file name has no extension. A dot in a directory name does not count, and any
    // other extension is kept.
    const std::pair<const char*, std::filesystem::path> cases[] = {
        {"Date", cwd / "Date.edb"},      {"sub/../Date.edb", cwd / "Date.edb"},
        {"/a/b/Date", "/a/b/Date.edb"},  {"/a/./b/../Date", "/a/Date.edb"},
        {"/a//b/Date", "/a/b/Date.edb"}, {"/a.v2/Date", "/a.v2/Date.edb"},
        {"/a/Date.edb", "/a/Date.edb"},  {"/a/Date.other", "/a/Date.other"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ResolveStorePath(name), expected) << name;
    }
}

TEST(EngineOpen, BareNameOpensOnceAndIsReportedOpen) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    const auto before = std::filesystem::current_path();
    // The bare name resolves against the working directory, which is put back at the end.
    std::filesystem::current_path(dir.path());
    RecordFileEngine engine;
    EXPECT_TRUE(engine.OpenStore("Date").ok());
    EXPECT_TRUE(engine.IsStoreOpen("Date"));
    // A store is found open by its bare name or by its full path.
    EXPECT_TRUE(engine.IsStoreOpen((dir.path() / "Date.edb").string()));
    EXPECT_FALSE(engine.IsStoreOpen("Other"));
    EXPECT_EQ(engine.OpenStore("Date").error, Error::AlreadyOpen);
    EXPECT_EQ(engine.OpenStore((dir.path() / "Date").string()).error, Error::AlreadyOpen);
    // The selection accepts the name in another case.
    EXPECT_TRUE(engine.SelectStore("DATE").ok());
    EXPECT_TRUE(engine.CloseStore("Date").ok());
    EXPECT_FALSE(engine.IsStoreOpen("Date"));
    // Closing the only store leaves none selected, so record calls report NotOpen.
    EXPECT_EQ(engine.RecordCount().status.error, Error::NotOpen);
    std::filesystem::current_path(before);
}

// headerCount is the count the header claims, wholeRecords how many full records follow it,
// tailBytes the filler after them, and expectedCount the count after repair.
struct RepairCase {
    const char* name;
    std::int32_t headerCount;
    int wholeRecords;
    std::size_t tailBytes;
    std::int32_t expectedCount;
};

class Repair : public ::testing::TestWithParam<RepairCase> {};

// Opening cuts the table to the smaller of the header's count and the number of whole records. It
// rewrites the count and drops any tail. For example, header 3 with 2 records and 700 extra bytes
// leaves 692 + 2 * 1572 bytes and count 2.
TEST_P(Repair, OpenCutsToTheWholeRecords) {
    const auto& c = GetParam();
    test::TempDir dir;
    std::string table = HistoryTableHead(c.headerCount, 9);
    for (int i = 0; i < c.wholeRecords; ++i) {
        table += HistoryRecord(i + 1, "n" + std::to_string(i), "", 0, 0, "");
    }
    table += std::string(c.tailBytes, '\x5A');
    test::TempDir::WriteFile(dir / "Date.edb", table);
    test::TempDir::WriteFile(dir / "Date.edt", BlockHead(1, 0, 0));

    {
        RecordFileEngine readOnly;
        OpenOptions options;
        options.readOnly = true;
        const auto opened = readOnly.OpenStore((dir.path() / "Date").string(), options);
        // A read-only open of a table whose header claims more records than it holds fails with
        // ReadOnly and changes nothing.
        if (c.headerCount > c.wholeRecords) {
            EXPECT_EQ(opened.error, Error::ReadOnly);  // refuses instead of repairing
        }
    }
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_EQ(engine.RecordCount().value, c.expectedCount);
    const auto repaired = test::TempDir::ReadFile(dir / "Date.edb");
    EXPECT_EQ(At32(repaired, 16), c.expectedCount);
    EXPECT_EQ(repaired.size(), 692u + 1572u * std::size_t(c.expectedCount));
    // Going to the last record succeeds even on an empty table.
    ASSERT_TRUE(engine.GoLast().ok());
    if (c.expectedCount > 0) {
        EXPECT_EQ(engine.ReadField(field::kNumber).value,
                  "n" + std::to_string(c.expectedCount - 1));
    }
}

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Cases, Repair,
                         ::testing::Values(RepairCase{"PartialLastRecord", 3, 2, 700, 2},
                                           RepairCase{"CountLargerThanRecords", 5, 2, 0, 2},
                                           RepairCase{"CountLargerOnEmptyTable", 4, 0, 100, 0},
                                           RepairCase{"BytesAfterTheCountedRecords", 1, 2, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The table header claims 3 records and next id 7. Record 2's id is -4, marked deleted, and record
// 3's number fills its full 500 bytes.
TEST(HandBuilt, FilesBuiltFromTheLayoutReadBackRight) {
    test::TempDir dir;
    const std::string times = std::string(500, 't') + "tail";
    const std::string descriptions = test::G("已签收\r\n");
    // Record 1 keeps 时间 in blocks 2 -> 5 and 内容 in block 3; block 4 and block 1 are free.
    test::TempDir::WriteFile(
        dir / "Date.edb", HistoryTableHead(3, 7) +
                              HistoryRecord(1, "SF1", test::G("顺丰"), 2, 3, test::G("双击备注")) +
                              HistoryRecord(-4, "YT2", "YTO", 0, 0, "") +
                              HistoryRecord(6, std::string(500, 'N'), "", 0, 0, "r"));
    // The block header gives 6 blocks, 2 free and free head 4. The free list runs 4 then 1, and
    // the times chain runs 2 then 5, so chains need not follow file order.
    test::TempDir::WriteFile(dir / "Date.edt", BlockHead(6, 2, 4) + FreeBlock(4, 0) +
                                                   DataBlock(0, 5, times.substr(0, 500)) +
                                                   DataBlock(0, 0, descriptions) + FreeBlock(0, 1) +
                                                   DataBlock(2, 0, times.substr(500)) + "");
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_EQ(engine.RecordCount().value, 3);
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "SF1");
    EXPECT_EQ(engine.ReadField(field::kCompany).value, test::G("顺丰"));
    EXPECT_EQ(engine.ReadField(field::kTimes).value, times);
    EXPECT_EQ(engine.ReadField(field::kDescriptions).value, descriptions);
    EXPECT_EQ(engine.ReadField(field::kRemark).value, test::G("双击备注"));
    // Skip with no argument moves forward one record, and a record marked deleted is still
    // visited.
    ASSERT_TRUE(engine.Skip().ok());
    EXPECT_EQ(engine.RecordId().value, -4);
    EXPECT_EQ(engine.ReadField(field::kCompany).value, "YTO");
    ASSERT_TRUE(engine.Skip().ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, std::string(500, 'N'));

    // A new value takes the free-list head (block 4), then its next (block 1).
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, std::string(600, 'd')).ok());
    const auto blocks = test::TempDir::ReadFile(dir / "Date.edt");
    // The descriptions field stores its chain's first block at record offset 1008.
    EXPECT_EQ(At32(test::TempDir::ReadFile(dir / "Date.edb"), 692 + 2 * 1572 + 1008), 4);
    EXPECT_EQ(LinksOf(blocks, 4).next, 1);
    EXPECT_EQ(LinksOf(blocks, 1).prev, 4);
    EXPECT_EQ(LinksOf(blocks, 1).used, 100);
    EXPECT_EQ(At32(blocks, 20), 0);
    EXPECT_EQ(At32(blocks, 24), 0);
}

TEST_F(EngineTest, WrittenFilesMatchTheLayoutByteForByte) {
    const std::string times = Bytes(600, 'T');
    const std::string company = test::G("顺丰速运");
    const std::string remark = test::G("双击备注");
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    const std::array<FieldValue, 5> values = {{{field::kNumber, "SF123"},
                                               {field::kCompany, company},
                                               {field::kTimes, times},
                                               {field::kDescriptions, "desc"},
                                               {field::kRemark, remark}}};
    // WriteFields sets all five fields of the current record in one call.
    ASSERT_TRUE(engine.WriteFields(values).ok());
    ASSERT_TRUE(engine.AddEmptyRecord().ok());
    ASSERT_TRUE(engine.WriteField(field::kNumber, "YT9").ok());

    // Times takes blocks 1 and 2 (500 + 100) and descriptions takes block 3. The second record has
    // empty chains, stored as 0, and next id is 3.
    EXPECT_EQ(Table(), HistoryTableHead(2, 3) + HistoryRecord(1, "SF123", company, 1, 3, remark) +
                           HistoryRecord(2, "YT9", "", 0, 0, ""));
    EXPECT_EQ(Blocks(), BlockHead(4, 0, 0) + DataBlock(0, 2, times.substr(0, 500)) +
                            DataBlock(1, 0, times.substr(500)) + DataBlock(0, 0, "desc"));
}

}  // namespace
}  // namespace tamsel::history::testing
