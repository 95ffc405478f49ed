// The list's record numbers: beside each entry text the rebuild gives the 单号 of its record,
// so that an entry whose remark holds "-" still has its number.

#include "StoreFixture.h"

namespace tamsel::history::testing {
namespace {

using test::G;

TEST_F(StoreTest, TheRebuildGivesEachEntrysRecordNumberBesideItsText) {
    Add("111", "SF");
    Add("12-25", G("顺丰"), "", "", G("生日-礼物"));  // "-" in the number and in the remark
    Add("", "YT");                                    // an empty number
    Add("333", "ZT", "", "", "a-b-c");
    ListResult list;
    store.ReloadHistoryList([&](const ListResult& r) { list = r; });
    ASSERT_TRUE(list.status.ok()) << list.status.detail;
    ASSERT_EQ(list.numbers.size(), list.entries.size());
    EXPECT_EQ(list.numbers, (std::vector<Text>{"111", "12-25", "", "333"}));
    // The entry texts stay as they always were; EntryNumberOf cannot find these numbers.
    EXPECT_EQ(list.entries[1], G("生日-礼物(未签收)-12-25-顺丰"));
    EXPECT_NE(EntryNumberOf(list.entries[1]), "12-25");
    EXPECT_NE(EntryNumberOf(list.entries[3]), "333");
}

TEST_F(StoreTest, AnEmptyStoreGivesNoNumbers) {
    ListResult list;
    store.ReloadHistoryList([&](const ListResult& r) { list = r; });
    EXPECT_TRUE(list.numbers.empty());
    EXPECT_TRUE(list.entries.empty());
}

}  // namespace
}  // namespace tamsel::history::testing
