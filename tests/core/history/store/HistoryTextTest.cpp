// The texts of the history list: signed state, remark label, entry text and number, and the
// small decisions of the list's dialogs.
#include <gtest/gtest.h>

#include <random>

#include "core/history/store/HistoryStore.h"
#include "support/Gbk.h"

namespace tamsel::history {
namespace {

using test::G;

TEST(HistoryTexts, ConstantsAreGbk) {
    EXPECT_EQ(kSignedLabel, G("(已签收)"));
    EXPECT_EQ(kUnsignedLabel, G("(未签收)"));
    EXPECT_EQ(kDefaultRemark, G("双击备注"));
}

struct SignedCase {
    const char* descriptionsUtf8;
    bool isSigned;
};

class SignedState : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SignedState, FollowsTheThreeMarkers) {
    const auto& c = GetParam();
    EXPECT_EQ(SignedStateOf(G(c.descriptionsUtf8)), c.isSigned ? G("(已签收)") : G("(未签收)"))
        << c.descriptionsUtf8;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedState,
    ::testing::Values(SignedCase{"", false}, SignedCase{"快件已揽收\r\n运输中\r\n", false},
                      SignedCase{"已签收,签收人是本人\r\n", true},
                      SignedCase{"签收人: 门卫\r\n派送中\r\n", true},  // not the last line
                      SignedCase{"派送中\r\n本人并签收\r\n", true},
                      SignedCase{"快件已被 签收\r\n", true},
                      SignedCase{"快件已签收\r\n", false},  // 签收 right after a character
                      SignedCase{"快件已\xE3\x80\x80签收\r\n", false},  // full-width space
                      SignedCase{"签收\r\n", false}, SignedCase{"签收 人\r\n", false}));

TEST(HistoryTexts, SignedStateStopsAtTheFirstZeroByte) {
    EXPECT_EQ(SignedStateOf(std::string("abc\0", 4) + G("签收人")), G("(未签收)"));
}

TEST(HistoryTexts, SignedStateMatchesOnlyOnCharacterBoundaries) {
    // B2 A2 C7 A9 CA D5 is 并签收; shifted by one lead byte it spells other characters.
    EXPECT_EQ(SignedStateOf("\xB2\xB2\xA2\xC7\xA9\xCA\xD5"), G("(未签收)"));
    EXPECT_EQ(SignedStateOf("\xB2\xA2\xC7\xA9\xCA\xD5"), G("(已签收)"));
    // A trail byte that looks like a space does not count as one.
    EXPECT_EQ(SignedStateOf("\x81\x20\xC7\xA9\xCA\xD5"), G("(未签收)"));
    EXPECT_EQ(SignedStateOf("a\x20\xC7\xA9\xCA\xD5"), G("(已签收)"));
}

// The signed state by the plain rule: three character-aware searches in order.
Text ReferenceSignedState(std::string_view bytes) {
    const Text t = text::TextOf(bytes);
    const bool found = text::Contains(t, G("签收人")) || text::Contains(t, G("并签收")) ||
                       text::Contains(t, " " + G("签收"));
    return found ? G("(已签收)") : G("(未签收)");
}

TEST(HistoryTexts, SignedStateAgreesWithCharacterAwareSearchOnRandomBytes) {
    // Few distinct bytes, so the markers and misaligned copies of them occur often.
    const std::string alphabet = std::string("\xB2\xA2\xC7\xA9\xCA\xD5\xC8\xCB \r\n\x81\x40", 13);
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 24, '\0');
        for (auto& b : bytes) {
            b = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(SignedStateOf(bytes), ReferenceSignedState(bytes)) << test::Hex(bytes);
    }
}

TEST(HistoryTexts, RemarkLabelAndEntryText) {
    EXPECT_EQ(RemarkLabelOf(""), G("双击备注"));
    EXPECT_EQ(RemarkLabelOf(G("妈妈的")), G("妈妈的"));
    EXPECT_EQ(HistoryEntryText("", "", "123", "SF"), G("双击备注(未签收)-123-SF"));
    EXPECT_EQ(HistoryEntryText(G("书"), G("签收人:张\r\n"), "9", G("顺丰")),
              G("书(已签收)-9-顺丰"));
}

struct NumberCase {
    const char* entryUtf8;
    const char* numberUtf8;
};

class EntryNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EntryNumber, IsTheTextBetweenTheFirstTwoDashes) {
    EXPECT_EQ(EntryNumberOf(G(GetParam().entryUtf8)), G(GetParam().numberUtf8));
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryNumber,
                         ::testing::Values(NumberCase{"双击备注(未签收)-123-SF", "123"},
                                           NumberCase{"双击备注(未签收)--SF", ""},
                                           NumberCase{"无破折号", ""}, NumberCase{"a-b", ""},
                                           NumberCase{"备-注(未签收)-123-SF", "注(未签收)"},
                                           NumberCase{"x(已签收)- 12 -韵达", " 12 "}));

TEST(HistoryTexts, FindHistoryEntryComparesTheTrimmedNumber) {
    const std::vector<Text> entries = {G("a(未签收)-111-SF"), G("b(已签收)-222-YT"),
                                       G("c(未签收)-222-ZT"), G("d(未签收)--ZT")};
    EXPECT_EQ(FindHistoryEntry(entries, "222"), 2);
    EXPECT_EQ(FindHistoryEntry(entries, G("　222 ")), 2);  // full-width and ASCII spaces
    EXPECT_EQ(FindHistoryEntry(entries, "333"), -1);
    EXPECT_EQ(FindHistoryEntry(entries, "  "), 4);  // only spaces: matches the empty number
    EXPECT_EQ(FindHistoryEntry({}, "111"), -1);
}

TEST(HistoryTexts, SplitEntryNeedsExactlyThreeParts) {
    const auto parts = SplitHistoryEntry(G("双击备注(未签收)-123-顺丰"));
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->number, "123");
    EXPECT_EQ(parts->company, G("顺丰"));
    EXPECT_FALSE(SplitHistoryEntry(G("a-b(未签收)-123-SF")).has_value());  // remark with "-"
    EXPECT_FALSE(SplitHistoryEntry(G("双击备注(未签收)-123-")).has_value());
    EXPECT_FALSE(SplitHistoryEntry("plain").has_value());
}

TEST(HistoryTexts, RemarkPrefillIsTheTextBeforeTheFirstParenthesis) {
    EXPECT_EQ(RemarkPrefillOf(G("双击备注(未签收)-1-SF")), G("双击备注"));
    EXPECT_EQ(RemarkPrefillOf(G("书(旧)(已签收)-1-SF")), G("书"));
    EXPECT_EQ(RemarkPrefillOf("no parenthesis"), "");
}

TEST(HistoryTexts, StoredCompanyIsAfterTheLastDashUpperCased) {
    EXPECT_EQ(StoredCompanyOf(G("S-顺丰-sf")), "SF");
    EXPECT_EQ(StoredCompanyOf("esm"), "ESM");
    EXPECT_EQ(StoredCompanyOf(G("y-韵达")), G("韵达"));
    EXPECT_EQ(StoredCompanyOf("trail-"), "");
}

TEST(HistoryTexts, TraceRowsPairTimesWithDescriptions) {
    const auto rows = TraceRowsOf("t1\r\nt2\r\nt3\r\n", "d1\r\nd2\r\nd3\r\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].time, "t3");
    EXPECT_EQ(rows[2].description, "d3");
    // Fewer descriptions: the rows stop reading at the last one.
    const auto short_ = TraceRowsOf("t1\r\nt2\r\nt3\r\n", "d1\r\n");
    ASSERT_EQ(short_.size(), 3u);
    EXPECT_EQ(short_[0].description, "d1");
    EXPECT_EQ(short_[1].description, "");
    EXPECT_EQ(short_[2].description, "");
    EXPECT_EQ(TraceRowsOf("", "d1\r\n").size(), 0u);
}

}  // namespace
}  // namespace tamsel::history
