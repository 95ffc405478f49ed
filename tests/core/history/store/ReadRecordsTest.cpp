// Reading every record with its whole trace in one operation: the walk over all parcels that
// the refresh and the tray's counts make.

#include "StoreFixture.h"

namespace tamsel::history::testing {
namespace {

using test::G;

TEST_F(StoreTest, EveryRecordComesWithAllItsFieldsInRecordOrder) {
    Add("111", "SF", G("2024-03-02 10:05\r\n2024-03-01 09:12\r\n"), G("已签收\r\n已收取快件\r\n"),
        G("给妈妈"));
    Add(" 222 ", G("圆通"), "", "", "");
    // A trace's bytes are kept whole, a zero byte and what follows it too.
    Add("333", G("ＥＭＳ"), "t\r\n", std::string("abc\0def\r\n", 10));

    RecordsResult read;
    EXPECT_EQ(store.ReadHistoryRecords([&](const RecordsResult& r) { read = r; }), Dispatch::Ran);
    ASSERT_TRUE(read.status.ok()) << read.status.detail;
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].number, "111");
    EXPECT_EQ(read.records[0].company, "SF");
    EXPECT_EQ(read.records[0].remark, G("给妈妈"));
    EXPECT_EQ(read.records[0].times, G("2024-03-02 10:05\r\n2024-03-01 09:12\r\n"));
    EXPECT_EQ(read.records[0].descriptions, G("已签收\r\n已收取快件\r\n"));
    EXPECT_EQ(read.records[1].number, " 222 ");
    EXPECT_EQ(read.records[1].company, G("圆通"));
    EXPECT_EQ(read.records[1].remark, "");
    EXPECT_EQ(read.records[1].times, "");
    EXPECT_EQ(read.records[2].descriptions, std::string("abc\0def\r\n", 10));
    // A read changes nothing.
    EXPECT_EQ(changes, 3);
}

TEST_F(StoreTest, AnUpdatedTraceIsWhatTheNextReadGives) {
    Add("111", "SF");
    WriteResult written;
    store.FindOrAddHistoryRecord("111", "SF", "t2\r\n", "d2\r\n", G("双击备注"),
                                 [&](const WriteResult& r) { written = r; });
    ASSERT_EQ(written.outcome, WriteOutcome::Written);
    RecordsResult read;
    store.ReadHistoryRecords([&](const RecordsResult& r) { read = r; });
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].times, "t2\r\n");
    EXPECT_EQ(read.records[0].descriptions, "d2\r\n");
}

TEST_F(StoreTest, AnEmptyStoreReadsNoRecords) {
    RecordsResult read;
    store.ReadHistoryRecords([&](const RecordsResult& r) { read = r; });
    EXPECT_TRUE(read.status.ok());
    EXPECT_TRUE(read.records.empty());
}

}  // namespace
}  // namespace tamsel::history::testing
