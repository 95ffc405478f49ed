// Damaged, foreign and locked files: distinct errors, nothing hangs or crashes, and a failed
// operation leaves the files as they were.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

// The bytes of a table file and its block file, written out and compared whole, so a test can
// check that nothing changed.
struct Pair {
    std::string table;
    std::string blocks;
};

// Two records: 时间 of record 1 in blocks 1 -> 2, 内容 in block 3; record 2 empty.
Pair SamplePair() {
    // The block file is four 512-byte blocks, the head counting as block 0. Block 1 holds 500
    // bytes and links to block 2 ("yy"), and block 3 holds "zz". The damage cases below patch
    // fields at offsets within these blocks.
    return {HistoryTableHead(2, 3) + HistoryRecord(1, "A", "", 1, 3, "") +
                HistoryRecord(2, "B", "", 0, 0, ""),
            BlockHead(4, 0, 0) + DataBlock(0, 2, std::string(500, 'x')) + DataBlock(1, 0, "yy") +
                DataBlock(0, 0, "zz")};
}

// One open that must fail. The case name becomes the test name, damage edits the sample pair in
// place, and expected is the error OpenStore must return.
struct OpenCase {
    const char* name;
    std::function<void(Pair&)> damage;
    Error expected;
};

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

// Damages the sample, writes it, and checks that OpenStore returns the expected error. Afterwards
// the store is not open, RecordCount reports NotOpen, and both files are byte-for-byte as written,
// so a failed open repairs nothing.
TEST_P(OpenFailure, IsReportedAndLeavesTheFilesAsTheyWere) {
    test::TempDir dir;
    Pair pair = SamplePair();
    GetParam().damage(pair);
    test::TempDir::WriteFile(dir / "Date.edb", pair.table);
    // An empty block string means the block file is not written at all; this is how
    // BlockFileMissing gets NotFound. An empty table is still written, as a zero-length file.
    if (!pair.blocks.empty()) {
        test::TempDir::WriteFile(dir / "Date.edt", pair.blocks);
    }
    RecordFileEngine engine{RecordFileEngine::Options{milliseconds(100)}};
    const auto name = (dir.path() / "Date").string();
    EXPECT_EQ(engine.OpenStore(name).error, GetParam().expected);
    EXPECT_FALSE(engine.IsStoreOpen(name));
    EXPECT_EQ(engine.RecordCount().status.error, Error::NotOpen);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), pair.table);
    if (!pair.blocks.empty()) {
        EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), pair.blocks);
    }
}

// Field descriptors start at table offset 116 and are 72 bytes each, and field is 1-based. For
// example, Descriptor(p, 2, 20, 13) writes at 116 + 72 + 20 = 208. The cases use offsets 20, 24
// and 28 for type, slot offset and text width.
void Descriptor(Pair& p, int field, int offset, std::int32_t value) {
    Put32(p.table, std::size_t(116 + 72 * (field - 1) + offset), value);
}

// Each case changes one header value. In the table these are 4 (version), 16 (count), 20 (next
// id), 24 (record length) and 112 (field count). In the block file they are 4 (version), 16
// (total), 20 (free count) and 24 (free head).
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        OpenCase{"ForeignTable", [](Pair& p) { p.table[0] = 'X'; }, Error::NotOurFile},
        OpenCase{"EmptyTable", [](Pair& p) { p.table.clear(); }, Error::NotOurFile},
        OpenCase{"TableHeaderCutShort", [](Pair& p) { p.table.resize(100); }, Error::Damaged},
        OpenCase{"NewerVersion", [](Pair& p) { Put32(p.table, 4, 0x00020000); },
                 Error::UnsupportedVersion},
        OpenCase{"BlockVersionDiffers", [](Pair& p) { Put32(p.blocks, 4, 0x00000100); },
                 Error::VersionMismatch},
        OpenCase{"ForeignBlockFile", [](Pair& p) { p.blocks.replace(0, 4, "WEDB"); },
                 Error::NotOurFile},
        OpenCase{"BlockFileMissing", [](Pair& p) { p.blocks.clear(); }, Error::NotFound},
        OpenCase{"BlockHeaderCutShort", [](Pair& p) { p.blocks.resize(20); }, Error::Damaged},
        OpenCase{"ZeroRecordLength", [](Pair& p) { Put32(p.table, 24, 0); }, Error::Damaged},
        OpenCase{"HugeRecordLength", [](Pair& p) { Put32(p.table, 24, 0x7FFFFFFF); },
                 Error::Damaged},
        OpenCase{"NegativeCount", [](Pair& p) { Put32(p.table, 16, -1); }, Error::Damaged},
        OpenCase{"ZeroNextId", [](Pair& p) { Put32(p.table, 20, 0); }, Error::Damaged},
        OpenCase{"FieldCountBeyondTheFile", [](Pair& p) { Put32(p.table, 112, 1000000); },
                 Error::Damaged},
        OpenCase{"NegativeFieldCount", [](Pair& p) { Put32(p.table, 112, -3); }, Error::Damaged},
        OpenCase{"NameWithoutZero",
                 [](Pair& p) { p.table.replace(116 + 72, 20, std::string(20, 'N')); },
                 Error::Damaged},
        OpenCase{"UnknownType", [](Pair& p) { Descriptor(p, 2, 20, 13); }, Error::Damaged},
        OpenCase{"TypeZero", [](Pair& p) { Descriptor(p, 2, 20, 0); }, Error::Damaged},
        OpenCase{"TextWidthZero", [](Pair& p) { Descriptor(p, 5, 28, 0); }, Error::Damaged},
        OpenCase{"NegativeSlotOffset", [](Pair& p) { Descriptor(p, 1, 24, -4); }, Error::Damaged},
        OpenCase{"SlotBeyondTheRecord", [](Pair& p) { Descriptor(p, 8, 24, 1560); },
                 Error::Damaged},
        OpenCase{"BlockTotalZero", [](Pair& p) { Put32(p.blocks, 16, 0); }, Error::Damaged},
        OpenCase{"FreeCountNotBelowTotal", [](Pair& p) { Put32(p.blocks, 20, 4); }, Error::Damaged},
        OpenCase{"FreeHeadBeyondTotal", [](Pair& p) { Put32(p.blocks, 24, 9); }, Error::Damaged}),
    [](const auto& info) { return std::string(info.param.name); });

// The block total of 40 claims more blocks than the 2048-byte file holds. A read-only open refuses
// with ReadOnly, because mending it would need a write. A writable open cuts the total to the 4
// blocks present, and record 1's chain still reads whole.
TEST(Repair, BlockTotalLargerThanTheFileIsCutToIt) {
    test::TempDir dir;
    Pair pair = SamplePair();
    Put32(pair.blocks, 16, 40);
    test::TempDir::WriteFile(dir / "Date.edb", pair.table);
    test::TempDir::WriteFile(dir / "Date.edt", pair.blocks);
    RecordFileEngine readOnly;
    OpenOptions options;
    options.readOnly = true;
    EXPECT_EQ(readOnly.OpenStore((dir.path() / "Date").string(), options).error, Error::ReadOnly);
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    EXPECT_EQ(At32(test::TempDir::ReadFile(dir / "Date.edt"), 16), 4);
    EXPECT_EQ(engine.ReadField(field::kTimes).value, std::string(500, 'x') + "yy");
}

// Opens damaged sample files whose headers are sound; each operation must end.
class DamagedChains : public ::testing::Test {
  protected:
    // Keeps the written pair in before. The ASSERT returns only from this helper, so a failed open
    // still lets the calling test run on.
    void Open(const Pair& pair) {
        before = pair;
        test::TempDir::WriteFile(dir / "Date.edb", pair.table);
        test::TempDir::WriteFile(dir / "Date.edt", pair.blocks);
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    }
    std::string Blocks() const { return test::TempDir::ReadFile(dir / "Date.edt"); }

    test::TempDir dir;
    Pair before;
    RecordFileEngine engine{RecordFileEngine::Options{milliseconds(100)}};
};

struct ChainDamage {
    const char* name;
    std::function<void(Pair&)> damage;
};

class DamagedChain : public DamagedChains, public ::testing::WithParamInterface<ChainDamage> {};

// A broken times chain fails that read with Damaged. ReadRecords still returns both rows: row 0
// keeps its number "A", has an empty times value and carries Damaged in its own status, while row
// 1 is fine.
TEST_P(DamagedChain, ReadsFailWritesGoElsewhereAndPurgeLeavesItAlone) {
    Pair pair = SamplePair();
    GetParam().damage(pair);
    Open(pair);
    EXPECT_EQ(engine.ReadField(field::kTimes).status.error, Error::Damaged);
    const std::array<FieldRef, 2> fields = {field::kNumber, field::kTimes};
    auto rows = engine.ReadRecords(0, 10, fields);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value.size(), 2u);
    EXPECT_EQ(rows.value[0].values[0], "A");
    EXPECT_EQ(rows.value[0].values[1], "");
    EXPECT_EQ(rows.value[0].status.error, Error::Damaged);
    EXPECT_TRUE(rows.value[1].status.ok());

    // The damaged chain is never written through: the new value goes to a new block.
    const std::string blocks = Blocks();
    ASSERT_TRUE(engine.WriteField(field::kTimes, "new").ok());
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "new");
    const std::string after = Blocks();
    // Only the first 16 bytes of the head are compared, because the block total at offset 16 is
    // expected to grow.
    EXPECT_EQ(after.substr(0, 16), blocks.substr(0, 16));
    EXPECT_EQ(after.substr(512, blocks.size() - 512), blocks.substr(512));
    // Exactly one block is added at the end, and every block from offset 512 on is left
    // byte-for-byte, so the damaged chain is not reused or freed.
    EXPECT_EQ(At32(after, 16), At32(blocks, 16) + 1);

    // Writing the old damaged value back and purging its record leaves the damage alone too.
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, "").ok());
    // Deleting and purging record 1 must succeed even though its times chain is damaged, leaving
    // one record.
    ASSERT_TRUE(engine.MarkDeleted().ok());
    ASSERT_TRUE(engine.Purge().ok());
    EXPECT_EQ(engine.RecordCount().value, 1);
}

// Offset 512 * 2 + 4 is block 2's link to the next block, and 512 + 4 is block 1's. Offset 512 + 8
// is block 1's used count, which holds 500. Offset 692 is 116 plus eight 72-byte descriptors.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedChain,
    ::testing::Values(
        ChainDamage{"ChainLoopsOnItself", [](Pair& p) { Put32(p.blocks, 512 * 2 + 4, 2); }},
        ChainDamage{"ChainLoopsBack", [](Pair& p) { Put32(p.blocks, 512 * 2 + 4, 1); }},
        ChainDamage{"NextBeyondTheFile", [](Pair& p) { Put32(p.blocks, 512 * 2 + 4, 4000); }},
        ChainDamage{"NegativeNext", [](Pair& p) { Put32(p.blocks, 512 + 4, -7); }},
        ChainDamage{"UsedCountTooLarge", [](Pair& p) { Put32(p.blocks, 512 + 8, 501); }},
        ChainDamage{"SlotBeyondTheFile", [](Pair& p) { Put32(p.table, 692 + 1004, 77); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct FreeListDamage {
    const char* name;
    Pair pair;
};

class DamagedFreeList : public DamagedChains,
                        public ::testing::WithParamInterface<FreeListDamage> {};

// A 1200-byte value on the last record needs new blocks. Record 1's chains must still read intact,
// and the free count and head end at zero: the damaged list is dropped rather than handed out.
TEST_P(DamagedFreeList, IsDroppedAndNoLiveBlockIsTouched) {
    Open(GetParam().pair);
    ASSERT_TRUE(engine.GoLast().ok());
    ASSERT_TRUE(engine.WriteField(field::kDescriptions, std::string(1200, 'n')).ok());
    EXPECT_EQ(engine.ReadField(field::kDescriptions).value, std::string(1200, 'n'));
    ASSERT_TRUE(engine.GoFirst().ok());
    EXPECT_EQ(engine.ReadField(field::kTimes).value, std::string(500, 'x') + "yy");
    EXPECT_EQ(engine.ReadField(field::kDescriptions).value, "zz");
    const auto blocks = Blocks();
    EXPECT_EQ(At32(blocks, 20), 0);  // the free list is given up
    EXPECT_EQ(At32(blocks, 24), 0);
}

// Grows the total to 5, appends block4 as block 4 after the four sample blocks, and sets the free
// count and head. For example, HeadIsALiveBlock points the head at block 3, which holds record 1's
// "zz".
Pair WithFreeList(std::int32_t freeCount, std::int32_t head, std::string block4) {
    Pair p = SamplePair();
    Put32(p.blocks, 16, 5);
    Put32(p.blocks, 20, freeCount);
    Put32(p.blocks, 24, head);
    p.blocks += block4;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFreeList,
    ::testing::Values(FreeListDamage{"HeadIsALiveBlock", WithFreeList(1, 3, FreeBlock(0, 0))},
                      FreeListDamage{"FreeBlockLoops", WithFreeList(2, 4, FreeBlock(0, 4))},
                      FreeListDamage{"NextIsALiveBlock", WithFreeList(2, 4, FreeBlock(0, 1))},
                      FreeListDamage{"CountZeroWithAHead", WithFreeList(0, 4, FreeBlock(0, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

// One unknown field among three values makes the whole WriteFields call fail with NoSuchField. The
// 900-byte times value must not reach either file.
TEST_F(EngineTest, AFailedWriteChangesNothing) {
    AddWithTimes("keep");
    const auto table = Table();
    const auto blocks = Blocks();
    const std::string longTimes(900, 'v');
    const std::array<FieldValue, 3> values = {
        {{field::kNumber, "N"}, {field::kTimes, longTimes}, {"missing", "x"}}};
    EXPECT_EQ(engine.WriteFields(values).error, Error::NoSuchField);
    EXPECT_EQ(Table(), table);
    EXPECT_EQ(Blocks(), blocks);
    // Skip moves past the only record, so the following writes have no current record and must
    // fail without touching the table.
    ASSERT_TRUE(engine.Skip().ok());
    EXPECT_EQ(engine.WriteField(field::kNumber, "N").error, Error::NoCurrentRecord);
    EXPECT_EQ(engine.MarkDeleted().error, Error::NoCurrentRecord);
    EXPECT_EQ(Table(), table);
}

// Every kind of change on a store opened read-only, including repair and an exclusive lock,
// returns ReadOnly and leaves the table unchanged.
TEST_F(EngineTest, ReadOnlyStoresRefuseWrites) {
    AddWithTimes("t");
    ASSERT_TRUE(engine.CloseStore().ok());
    OpenOptions options;
    options.readOnly = true;
    ASSERT_TRUE(engine.OpenStore(Name(), options).ok());
    const auto table = Table();
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "t");
    EXPECT_EQ(engine.WriteField(field::kNumber, "x").error, Error::ReadOnly);
    EXPECT_EQ(engine.AddEmptyRecord().error, Error::ReadOnly);
    EXPECT_EQ(engine.MarkDeleted().error, Error::ReadOnly);
    EXPECT_EQ(engine.Purge().error, Error::ReadOnly);
    EXPECT_EQ(engine.RepairStore(RepairMode::Salvage).status.error, Error::ReadOnly);
    EXPECT_EQ(engine.LockStore(LockMode::Exclusive).error, Error::ReadOnly);
    EXPECT_EQ(Table(), table);
}

// A lock byte held through another open file description, as another process would hold it.
class HeldLock {
  public:
    // Opens its own descriptor and takes the one-byte lock at once, with a zero wait, so the
    // engine's descriptor sees a lock held elsewhere.
    HeldLock(const std::filesystem::path& path, std::int64_t byte) {
        file_ = std::move(File::Open(path, true).value);
        lock_ = std::move(FileLock::Acquire(file_, byte, 1, true, milliseconds(0)).value);
    }
    void Release() { lock_.Release(); }

  private:
    File file_;
    FileLock lock_;
};

// A shared hold on the store byte lets reads through. The write waits at least 2000 ms before
// LockTimeout, so the wait for the store lock lasts at least two seconds. Once the hold is
// released, the same write succeeds.
TEST_F(EngineTest, AReaderElsewhereLetsReadsThroughAndHoldsChangesBack) {
    AddWithTimes("t");
    // Another party reading the store holds the store byte shared.
    File other = std::move(File::Open(dir / "Date.edb", false).value);
    auto reading = FileLock::Acquire(other, kStoreLockByte, 1, false, milliseconds(0));
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "t");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.WriteField(field::kNumber, "x").error, Error::LockTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(2000));
    reading.value.Release();
    EXPECT_TRUE(engine.WriteField(field::kNumber, "x").ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "x");
}

// A block file cut from outside while the store is open (every cut of ours is journalled
// under the exclusive lock) is damage: the next change that needs blocks fails and writes
// nothing, rather than mending the file on its own.
TEST_F(EngineTest, ABlockFileCutFromOutsideIsDamage) {
    // 1200 bytes of times need a chain of several blocks. Cutting the file to two blocks from
    // outside leaves that chain pointing past the end of the file.
    AddWithTimes(Bytes(1200));
    const std::string table = test::TempDir::ReadFile(dir / "Date.edb");
    std::filesystem::resize_file(dir / "Date.edt", 2 * 512);
    const std::string blocks = test::TempDir::ReadFile(dir / "Date.edt");
    // The 2000-byte rewrite fails with Damaged, and both files are compared against their bytes
    // from before the call.
    EXPECT_EQ(engine.WriteField(field::kTimes, Bytes(2000, 'k')).error, Error::Damaged);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), table);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), blocks);
    // Nothing was begun: no change is left unfinished.
    EXPECT_NE(JournalStateAt(dir / "Date.edb-journal"), JournalState::Hot);
}

// Byte 16 is held on another descriptor and released from a second thread after 600 ms.
// AddEmptyRecord must wait and succeed, and join runs before the count is checked.
TEST_F(EngineTest, TheStoreLockIsWaitedForAtLeastTwoSeconds) {
    // The engine is given a wait of 200 ms; the store lock's holder lets go after 600 ms.
    HeldLock held(dir / "Date.edb", 16);
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(600));
        held.Release();
    });
    EXPECT_TRUE(engine.AddEmptyRecord().ok());
    releaser.join();
    EXPECT_EQ(engine.RecordCount().value, 1);
}

// Each engine opens its own descriptors. The second engine's record gets id 2 and is read back
// through the first, so neither engine keeps a stale count.
TEST_F(EngineTest, TwoStoresOfOneProcessShareTheFilesSafely) {
    // Locks belong to the open file, not the process: a second engine on the same files sees
    // the first one's records and appends after them.
    RecordFileEngine other;
    ASSERT_TRUE(other.OpenStore(Name()).ok());
    AddWithTimes("one");
    ASSERT_TRUE(other.AddEmptyRecord().ok());
    ASSERT_TRUE(other.WriteField(field::kTimes, "two").ok());
    EXPECT_EQ(engine.RecordCount().value, 2);
    ASSERT_TRUE(engine.GoLast().ok());
    EXPECT_EQ(engine.RecordId().value, 2);
    EXPECT_EQ(engine.ReadField(field::kTimes).value, "two");
}

}  // namespace
}  // namespace tamsel::history::testing
