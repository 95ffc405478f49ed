/*
 * Checks the pure text rules for history entries, working on GBK byte strings. They cover the
 * fixed messages, splitting an entry into its number, company and remark, building the provisional
 * entry, and deciding whether a typed number may be added. Each rule is a free function fed
 * literal entries, so every case doubles as a worked example of the rule.
 */
#include "core/history/store/EntryRules.h"

#include "core/history/store/HistoryStore.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::history {
namespace {

using test::G;

TEST(EntryRules, MessagesAreTheRightGbkBytes) {
    EXPECT_EQ(kEmptyNumberMessage, G("快递单号不能为空！"));
    EXPECT_EQ(kNumberListedMessage, G("历史记录框中已经有此单号！"));
    EXPECT_EQ(kRemarkNotSavedMessage, G("该单号已不在历史记录中，备注未保存！"));
}

// Splitting goes by hyphens alone: a remark holding its own hyphen pushes its tail into the number
// slot, blanks inside stay, and an entry with fewer than two hyphens gives an empty number.
TEST(EntryRules, NumberPartIsBetweenTheFirstTwoHyphens) {
    struct Case {
        std::string entry, expected;
    };
    const Case cases[] = {
        {G("双击备注(未签收)-1234-顺丰"), "1234"},
        {G("双击备注(已签收)- 12 -申通"), " 12 "},
        {G("备注-有横线(未签收)-1234-顺丰"), G("有横线(未签收)")},
        {G("双击备注(未签收)--顺丰"), ""},
        {G("双击备注(未签收)-1234"), ""},
        {"no hyphen", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryNumberOf(c.entry), c.expected) << test::Utf8(c.entry);
    }
}

TEST(EntryRules, AddNumberChecksEmptinessUntrimmedAndDuplicatesTrimmed) {
    // The numbers of the records listed as 双击备注(未签收)-1234-顺丰, 礼物(已签收)-ABC-圆通,
    // 坏(未签收)--申通 and 12-25(未签收)-9999-韵达 (a remark with "-").
    const std::vector<text::Text> numbers = {"1234", "ABC", "", "9999"};
    struct Case {
        std::string typed;
        AddNumberVerdict expected;
    };
    const Case cases[] = {
        {"", AddNumberVerdict::EmptyNumber},
        {"5678", AddNumberVerdict::Add},
        {"1234", AddNumberVerdict::AlreadyListed},
        {"  1234 ", AddNumberVerdict::AlreadyListed},
        {G("　1234　"), AddNumberVerdict::AlreadyListed},  // full-width spaces
        {"abc", AddNumberVerdict::Add},                    // bytes compare exactly
        {"123", AddNumberVerdict::Add},
        {"   ", AddNumberVerdict::AlreadyListed},    // trimmed empty meets the empty number
        {" 9999", AddNumberVerdict::AlreadyListed},  // its remark's "-" hides nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckNumberToAdd(numbers, c.typed), c.expected) << "[" << c.typed << "]";
    }
    // With no numbers listed, blanks are added: only exactly empty input is refused as empty, and
    // a trimmed-empty number is a duplicate solely when an empty number is already listed.
    EXPECT_EQ(CheckNumberToAdd({}, "   "), AddNumberVerdict::Add);
    // The found position counts from 1, matches after trimming the typed number, and is -1 when
    // nothing matches.
    EXPECT_EQ(FindHistoryNumber(numbers, " ABC"), 2);
    EXPECT_EQ(FindHistoryNumber(numbers, "9999"), 4);
    EXPECT_EQ(FindHistoryNumber({}, "1234"), -1);
}

TEST(EntryRules, StoredCompanyTakesThePartAfterTheLastHyphenUpperCased) {
    struct Case {
        std::string boxText, expected;
    };
    const Case cases[] = {
        {G("S-顺丰"), G("顺丰")},
        {G("顺丰"), G("顺丰")},
        {"esm", "ESM"},
        {"e-x-esm", "ESM"},
        {G("E-ＥＳＭ"), G("ＥＳＭ")},
        {"ems-", ""},
        {"", ""},
        {"\x81\x61z", "\x81\x61Z"},  // a trail byte that looks like "a" stays
    };
    // Upper-casing touches single-byte letters only: full-width letters and a double-byte
    // character's trail byte pass unchanged, and a trailing hyphen leaves an empty company.
    for (const Case& c : cases) {
        EXPECT_EQ(StoredCompanyOf(c.boxText), c.expected) << test::Hex(c.boxText);
    }
}

// The number is not trimmed here, unlike in the duplicate check, and an empty selection still
// leaves the joining hyphen.
TEST(EntryRules, ProvisionalEntryUsesTheNumberAsTypedAndTheSelectedItem) {
    EXPECT_EQ(ProvisionalEntryText(" 1234", G("S-顺丰")), G(" 1234-顺丰"));
    EXPECT_EQ(ProvisionalEntryText("1234", G("E-ＥＳＭ")), G("1234-ＥＳＭ"));
    EXPECT_EQ(ProvisionalEntryText("1234", ""), "1234-");
}

// Only the first opening parenthesis counts, so a second one never extends the prefill, and a
// missing one gives an empty prefill.
TEST(EntryRules, RemarkPrefillIsTheTextBeforeTheFirstParenthesis) {
    struct Case {
        std::string entry, expected;
    };
    const Case cases[] = {
        {G("双击备注(未签收)-1234-顺丰"), G("双击备注")},
        {G("给妈妈(已签收)-1234-顺丰"), G("给妈妈")},
        {G("a(b(已签收)-1-x"), "a"},
        {G("(未签收)-1-x"), ""},
        {"no parenthesis-1-x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemarkPrefillOf(c.entry), c.expected) << test::Utf8(c.entry);
    }
}

TEST(EntryRules, RemarkIsSavedWithoutSurroundingBlanks) {
    // Both ASCII and full-width blanks are stripped from each end, and all-blank input saves as
    // empty.
    EXPECT_EQ(RemarkToSave(G(" 　给妈妈 　")), G("给妈妈"));
    EXPECT_EQ(RemarkToSave("   "), "");
    EXPECT_EQ(RemarkToSave(G("双击备注")), G("双击备注"));
}

}  // namespace
}  // namespace tamsel::history
