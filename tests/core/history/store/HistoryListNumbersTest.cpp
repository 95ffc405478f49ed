// The list's record numbers: beside each entry text the rebuild gives the 单号 of its record,
// so that an entry whose remark holds "-" still has its number; and, when asked, the record's
// remark, company and descriptions, which a find in the list looks through.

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

TEST_F(StoreTest, TheRebuildGivesEachRecordsTextsWhenAskedFor) {
    Add("111", "SF", G("2024-03-01 09:12\r\n2024-03-02 10:05\r\n"), G("已收取快件\r\n已签收\r\n"),
        G("给妈妈"));
    Add("222", G("圆通"), "", "", "");  // never queried, its remark saved empty
    // Descriptions as bytes: what follows a zero byte is no text.
    Add("333", G("ＥＳＭ"), "t\r\n", std::string("abc\0def\r\n", 10));
    ListResult list;
    store.ReloadHistoryList([&](const ListResult& r) { list = r; }, ListRead::EntriesAndTexts);
    ASSERT_TRUE(list.status.ok()) << list.status.detail;
    ASSERT_EQ(list.texts.size(), 3u);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.numbers, (std::vector<Text>{"111", "222", "333"}));
    const RecordTexts expected[] = {
        {G("给妈妈"), "SF", G("已收取快件\r\n已签收\r\n")},
        {"", G("圆通"), ""},
        {G("双击备注"), G("ＥＳＭ"), "abc"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.texts[i].remark, expected[i].remark);
        EXPECT_EQ(list.texts[i].company, expected[i].company);
        EXPECT_EQ(list.texts[i].descriptions, expected[i].descriptions);
    }
    // The entries are the same either way; a plain rebuild reads no texts.
    ListResult plain;
    store.ReloadHistoryList([&](const ListResult& r) { plain = r; });
    EXPECT_EQ(plain.entries, list.entries);
    EXPECT_EQ(plain.numbers, list.numbers);
    EXPECT_TRUE(plain.texts.empty());
}

}  // namespace
}  // namespace tamsel::history::testing
