// Finding in the history list: which records a typed text finds, by number, remark, courier
// name or pinyin initials, and trace text; ASCII case ignored; never a match inside a character.

#include "core/find/HistoryFindIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/history/store/HistoryStore.h"
#include "core/tracking/Catalogue.h"
#include "support/Gbk.h"

namespace tamsel::find {
namespace {

using test::G;

struct Record {
    std::string number, remark, company, descriptions;
};

// 快递 holds the bytes of 斓 across its two characters, 中心 those of 行; 81 71 is a character
// whose trail byte is the letter q.
const std::vector<Record>& Records() {
    static const std::vector<Record> records = {
        {"1000000002", G("给妈妈"), G("顺丰"), G("已收取快件\r\n到达【广州集散中心】\r\n")},
        {"268800000001", "", G("申通"), G("已签收,签收人是：前台\r\n")},
        {"7500000000001", "Office chair", G("中通"), ""},
        {"YT5000000001", G("双击备注"), G("圆通"), G("快递已从杭州发出\r\n")},
        {"1100000000001", "", G("ＥＳＭ"), ""},
        {"abc-1", "Gift", G("中铁快运"), "\x81\x71\x81\x71 KX\r\n"},
    };
    return records;
}

HistoryFindIndex IndexOf(const std::vector<Record>& records) {
    HistoryFindIndex index;
    for (const Record& r : records) {
        index.Add({r.number, r.remark, r.company, r.descriptions});
    }
    return index;
}

// The records found, by their places.
std::vector<int> Found(const HistoryFindIndex& index, std::string_view typed) {
    const std::vector<bool> matches = index.Matches(typed);
    EXPECT_EQ(matches.size(), index.Size());
    std::vector<int> found;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (matches[i]) {
            found.push_back(int(i));
        }
    }
    return found;
}

TEST(HistoryFind, FindsByNumberRemarkCourierAndTrace) {
    const struct {
        const char* why;
        std::string typed;
        std::vector<int> found;
    } cases[] = {
        {"empty text finds all", "", {0, 1, 2, 3, 4, 5}},
        {"blanks alone find all", G(" 　 "), {0, 1, 2, 3, 4, 5}},
        {"part of a number", "00000000", {0, 2, 3, 4}},
        {"the end of a number", "0002", {0}},
        {"a number's letters in any case", "yt5000", {3}},
        {"a number with a hyphen", "C-1", {5}},
        {"blanks around the text", G("　1000000002 "), {0}},
        {"a remark", G("妈妈"), {0}},
        {"a remark in another case", "OFFICE", {2}},
        {"the remark label of an empty or default remark", G("双击"), {1, 3, 4}},
        {"a courier's name", G("顺丰"), {0}},
        {"part of a courier's name", G("快运"), {5}},
        {"a full-width courier by its full-width name", G("ＥＳＭ"), {4}},
        {"a full-width courier by its half-width letters", "esm", {4}},
        {"pinyin initials", "sf", {0}},
        {"pinyin initials in upper case", "SF", {0}},
        {"initials of two couriers", "zt", {2, 5}},
        {"all the initials", "ztky", {5}},
        {"part of the initials", "ky", {5}},
        {"initials of another courier", "st", {1}},
        {"a hanzi in names and traces", G("中"), {0, 2, 5}},
        {"trace text", G("广州"), {0}},
        {"trace text across the bracket", G("达【广"), {0}},
        {"trace text in a later line", G("签收人"), {1}},
        {"ASCII in a trace, any case", "kx", {5}},
        {"nothing", "xyz", {}},
        {"not spanning two texts", G("妈妈顺丰"), {}},
        {"not the initials joined to the name", G("sf顺"), {}},
        // 斓 is EC B5, inside 快递; 行 is D0 D0, inside 中心: never found there.
        {"no match across two characters", G("斓"), {}},
        {"no match across two characters in a trace", G("行"), {}},
        // 81 71 ends in the byte of q, and no text holds a real q.
        {"never on a trail byte", "q", {}},
        {"never on a trail byte, any case", "Q", {}},
        {"the character itself", "\x81\x71", {5}},
        {"the letter where it is one", "a", {2, 5}},
    };
    const HistoryFindIndex index = IndexOf(Records());
    ASSERT_EQ(index.Size(), Records().size());
    for (const auto& c : cases) {
        EXPECT_EQ(Found(index, c.typed), c.found) << c.why << ": " << test::Utf8(c.typed);
    }
}

TEST(HistoryFind, AnEmptyIndexFindsNothing) {
    const HistoryFindIndex index;
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_TRUE(index.Matches("").empty());
    EXPECT_TRUE(index.Matches("a").empty());
}

TEST(HistoryFind, RecordsWithEmptyTextsAndTypedTextsWithZeroBytes) {
    const HistoryFindIndex index =
        IndexOf({{"", "", "", ""}, {"12", "x", "", std::string("\0ab", 3)}});
    // The empty remark reads 双击备注; descriptions end at their first zero byte.
    EXPECT_EQ(Found(index, G("备注")), (std::vector<int>{0}));
    EXPECT_EQ(Found(index, "ab"), (std::vector<int>{}));
    // A typed text ends at its first zero byte too, so it never spans two texts.
    EXPECT_EQ(Found(index, std::string("12\0x", 4)), (std::vector<int>{1}));
}

TEST(HistoryFind, TheListLoadGivesTheRecords) {
    history::ListResult list;
    list.numbers = {"A-1", "B-2", "C-3"};
    list.entries = {G("甲(未签收)-A-1-顺丰"), G("乙(未签收)-B-2-圆通"), G("双击备注(未签收)-C-3-")};
    list.texts = {{G("甲"), G("顺丰"), G("已揽收\r\n")},
                  {G("乙"), G("圆通"), G("到达杭州\r\n")},
                  {"", "", ""}};
    const HistoryFindIndex index = HistoryFindIndex::Of(list);
    ASSERT_EQ(index.Size(), 3u);
    EXPECT_EQ(Found(index, "b-2"), (std::vector<int>{1}));
    EXPECT_EQ(Found(index, G("甲")), (std::vector<int>{0}));
    EXPECT_EQ(Found(index, "yt"), (std::vector<int>{1}));
    EXPECT_EQ(Found(index, G("杭州")), (std::vector<int>{1}));
    EXPECT_EQ(Found(index, G("双击")), (std::vector<int>{2}));

    // A load without its texts is found by its numbers alone.
    list.texts.clear();
    const HistoryFindIndex numbersOnly = HistoryFindIndex::Of(list);
    ASSERT_EQ(numbersOnly.Size(), 3u);
    EXPECT_EQ(Found(numbersOnly, "c-3"), (std::vector<int>{2}));
    EXPECT_EQ(Found(numbersOnly, "yt"), (std::vector<int>{}));
}

// The rule spelled out plainly, field by field, with the text helpers' own case-insensitive
// search (which walks characters from the start of each text).
bool PlainlyHolds(const Record& r, std::string_view typed) {
    const std::string needle = text::Trim(text::TextOf(typed));
    if (needle.empty()) {
        return true;
    }
    const std::string fields[] = {r.number, history::RemarkLabelOf(r.remark), r.company,
                                  tracking::PinyinInitialsOf(r.company),
                                  text::TextOf(r.descriptions)};
    for (const std::string& field : fields) {
        if (text::Contains(field, needle, /*ignoreCase=*/true)) {
            return true;
        }
    }
    return false;
}

// Many records of mixed pieces (letters in both cases, hanzi, characters whose trail byte is
// a letter, full-width letters, blanks), and typed texts cut from them at any byte, even in the
// middle of a character: the index finds exactly what the plain rule finds.
TEST(HistoryFind, AgreesWithThePlainRuleOnMixedTexts) {
    const std::vector<std::string> pieces = {
        "a",         "B",         "sf",       "Zt",      "7",       "-",       " ",
        "\x81\x61",  "\x81\x41",  "\xB0\xA1", G("顺丰"), G("中通"), G("快递"), G("中心"),
        G("ＥＳＭ"), G("签收人"), "\r\n",     G("　"),   G("【"),
    };
    const std::vector<std::string> couriers = {
        G("顺丰"), G("中通"), G("中铁快运"), "ESM", G("ＥＳＭ"), G("申通"), ""};
    std::mt19937 random(20240501);
    auto text = [&](int most) {
        std::string t;
        for (int n = int(random() % unsigned(most + 1)); n > 0; --n) {
            t += pieces[random() % pieces.size()];
        }
        return t;
    };
    std::vector<Record> records;
    for (int i = 0; i < 300; ++i) {
        records.push_back({text(4), text(3), couriers[random() % couriers.size()], text(12)});
    }
    const HistoryFindIndex index = IndexOf(records);
    int checked = 0;
    int foundSome = 0;
    for (int i = 0; i < 400; ++i) {
        const Record& from = records[random() % records.size()];
        const std::string source = from.number + from.remark + from.descriptions;
        if (source.empty()) {
            continue;
        }
        const std::size_t at = random() % source.size();
        const std::string typed = source.substr(at, 1 + random() % 5);
        const std::vector<bool> matches = index.Matches(typed);
        ASSERT_EQ(matches.size(), records.size());
        for (std::size_t r = 0; r < records.size(); ++r) {
            ASSERT_EQ(matches[r], PlainlyHolds(records[r], typed))
                << "record " << r << " typed " << test::Hex(typed);
            foundSome += matches[r] ? 1 : 0;
        }
        ++checked;
    }
    EXPECT_GT(checked, 300);
    EXPECT_GT(foundSome, 0);
}

}  // namespace
}  // namespace tamsel::find
