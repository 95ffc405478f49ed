/*
 * Checks the GBK-aware text helpers: searching, case changes, trimming, splitting, replacing,
 * taking text around markers, full-width conversion and byte-level tools. The text functions walk
 * a text from its start, pairing each lead byte with the byte after it, so a trail byte that looks
 * like ASCII, as in 81 41 whose trail is A, is never matched, changed or used as a boundary. In
 * Find and WholeCharPrefix a lead byte standing last counts as a character of one byte. Search
 * positions given and returned count from 1, with -1 for no match.
 */
#include "core/text/GbkText.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::text {
namespace {

using test::G;
using test::Hex;

// 丄 is 81 41: its trail byte is the ASCII letter A. 乗 is 81 5C: a backslash trail byte.
const std::string kTrailA = "\x81\x41";

TEST(GbkFind, StepsOverDoubleByteCharacters) {
    struct Case {
        std::string text, needle;
        int start;
        bool ignoreCase;
        int expected;
    };
    // c in abcabc is at 3 from start 1 and at 6 from start 4; a start below 1 acts as 1, a start
    // past the end finds nothing, and an empty needle never matches.
    const Case cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "C", 1, false, -1},
        {"abcabc", "C", 1, true, 3},
        {"abc", "", 1, false, -1},
        {"abc", "a", 0, false, 1},
        {"abc", "a", -5, false, 1},
        {"abc", "a", 9, false, -1},
        {kTrailA, "A", 1, false, -1},       // never a match on a trail byte
        {kTrailA, "a", 1, true, -1},        // not even ignoring case
        {kTrailA + "A", "A", 1, false, 3},  // the real A after it
        {G("快递") + "-" + G("申通"), "-", 1, false, 5},
        {G("申通"), G("通"), 1, false, 3},
        {"\xB0", "\xB0", 1, false, 1},  // a lead byte standing last is a character
        {"\x81\x5C"
         "\\",
         "\\", 1, false, 3},  // backslash trail byte skipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.text, c.needle, c.start, c.ignoreCase), c.expected)
            << test::Hex(c.text) << " / " << test::Hex(c.needle) << " from " << c.start;
    }
}

TEST(GbkFind, FindLastAndContains) {
    // FindLast gives the 1-based position of the last match: the second - in a-b-c is at 4.
    EXPECT_EQ(FindLast("a-b-c", "-"), 4);
    EXPECT_EQ(FindLast("abc", "-"), -1);
    // 81 41 81 41 holds two characters and no A of its own, so nothing is found.
    EXPECT_EQ(FindLast(kTrailA + kTrailA, "A"), -1);
    // Ignoring case, the later of A and a wins: 4, not 2.
    EXPECT_EQ(FindLast("xAxa", "a", true), 4);
    EXPECT_TRUE(Contains("{\"context\":1}", "context"));
    EXPECT_FALSE(Contains("{\"Context\":1}", "context"));
    EXPECT_TRUE(Contains("{\"Context\":1}", "context", true));
}

TEST(GbkCase, ChangesAsciiLettersOnlyAndNeverTrailBytes) {
    EXPECT_EQ(ToUpperAscii("esm-Abz"), "ESM-ABZ");
    EXPECT_EQ(ToLowerAscii("SHENTONG"), "shentong");
    EXPECT_EQ(ToUpperAscii("\x81\x61"
                           "a"),
              "\x81\x61"
              "A");  // trail byte a stays
    EXPECT_EQ(ToLowerAscii(kTrailA + "A"), kTrailA + "a");
    EXPECT_EQ(ToUpperAscii(G("顺丰ems")), G("顺丰EMS"));
    EXPECT_TRUE(EqualsIgnoreCase("User-Agent:", "user-agent:"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
    // The trail bytes 41 and 61 look like A and a but are compared exactly.
    EXPECT_FALSE(EqualsIgnoreCase(kTrailA, "\x81\x61"));
}

TEST(GbkTrim, RemovesAsciiAndFullWidthSpaces) {
    const std::string fw = std::string(kFullWidthSpace);
    struct Case {
        std::string in, trimmed, left, right;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {" 123 ", "123", "123 ", " 123"},
        {fw + " 12 3" + fw + " ", "12 3", "12 3" + fw + " ", fw + " 12 3"},
        {fw + fw, "", "", ""},
        // B0 A1 is a character; the A1 A1 that straddles it and the next byte is not a space.
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1", "\xB0\xA1\xA1\xA1", "\xB0\xA1"},  // B0A1, A1A1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in), c.trimmed) << test::Hex(c.in);
        EXPECT_EQ(TrimLeft(c.in), c.left) << test::Hex(c.in);
        EXPECT_EQ(TrimRight(c.in), c.right) << test::Hex(c.in);
    }
}

TEST(GbkTrim, TrimViewTakesTheGivenBytesOffBothEnds) {
    // Any of the bytes in the second argument is taken off both ends, so a tab or return left out
    // of the set stops the trim.
    EXPECT_EQ(TrimView(" \t a b\t\r", " \t\r"), "a b");
    EXPECT_EQ(TrimView(" \t a b\t\r", " \t"), "a b\t\r");
    EXPECT_EQ(TrimView(" \xBF\xEC ", " "), "\xBF\xEC");
    EXPECT_EQ(TrimView(" \t ", " \t"), "");
    EXPECT_EQ(TrimView("", " "), "");
}

TEST(GbkSplit, DropsOnlyTheTrailingEmptyPart) {
    using V = std::vector<std::string>;
    // An empty text gives no parts, and the empty part after a final separator is dropped, while a
    // leading empty part, as in -a-, is kept.
    EXPECT_EQ(Split("", "\r\n"), V{});
    EXPECT_EQ(Split("a\r\nb\r\n", "\r\n"), (V{"a", "b"}));
    EXPECT_EQ(Split("a\r\n\r\nb", "\r\n"), (V{"a", "", "b"}));
    EXPECT_EQ(Split("-a-", "-"), (V{"", "a"}));
    EXPECT_EQ(Split("abc", "-"), (V{"abc"}));
    // Only the A standing on its own splits: 81 41, A, 81 41 gives the two pairs.
    EXPECT_EQ(Split(kTrailA + "A" + kTrailA, "A"), (V{kTrailA, kTrailA}));
    EXPECT_EQ(Join(V{"a", "", "b"}, "-"), "a--b");
}

TEST(GbkReplace, ReplacesEveryOccurrenceOnce) {
    EXPECT_EQ(ReplaceAll("longbangwuliu", "longbangwuliu", "longbanwuliu"), "longbanwuliu");
    // Each a is replaced once and the inserted text is not searched again, so aaa gives six a's.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("a'b'c", "'", ""), "abc");
    // By default case must match; with false as the fourth argument Status matches too.
    EXPECT_EQ(ReplaceAll("Status status", "status", "X"), "Status X");
    EXPECT_EQ(ReplaceAll("Status status", "status", "X", false), "X X");
    EXPECT_EQ(ReplaceAll(kTrailA, "A", "B"), kTrailA);
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(GbkMarkers, TextBetweenBeforeAndAfterLast) {
    // TextBetween gives the text between the first front marker and the next back marker, or the
    // empty string if either is missing.
    EXPECT_EQ(TextBetween("a<b>c", "<", ">"), "b");
    EXPECT_EQ(TextBetween("a<b", "<", ">"), "");
    EXPECT_EQ(TextBetween("ab>", "<", ">"), "");
    EXPECT_EQ(TextBetween("User-Agent: X\r\nA", "user-agent:", "\r\n"), " X");
    // Here matching ignores case by default; true after the start makes user-agent: miss
    // User-Agent:.
    EXPECT_EQ(TextBetween("User-Agent: X\r\nA", "user-agent:", "\r\n", 1, true), "");
    EXPECT_EQ(TextBetween("k=\"v\"", G("#引号"), G("#引号")), "v");
    // The back marker is searched from the same start, counted within the rest.
    EXPECT_EQ(TextBetween("xyz<a>b>c", "<", ">", 4), "a>b");

    EXPECT_EQ(TextBefore("k=v;x", ";"), "k=v");
    EXPECT_EQ(TextBefore("kv", ";"), "");
    // From start 2 the match is the ; at 3, so ;a comes back.
    EXPECT_EQ(TextBefore(";a;b", ";", 2), ";a");
    EXPECT_EQ(TextBefore(";a", ";", 0), "");
    EXPECT_EQ(TextBefore("aXb", "x"), "");
    // For TextBefore the default is case-sensitive; true lets x match X.
    EXPECT_EQ(TextBefore("aXb", "x", 1, true), "a");

    // TextAfterLast gives what follows the last marker, and the empty string when there is none or
    // it ends the text.
    EXPECT_EQ(TextAfterLast(G("A-B-韵达"), "-"), G("韵达"));
    EXPECT_EQ(TextAfterLast(G("顺丰"), "-"), "");
    EXPECT_EQ(TextAfterLast("a-", "-"), "");
    EXPECT_EQ(TextAfterLast(kTrailA + "x", "A"), "");
    EXPECT_EQ(TextAfterLast(G("Tamsel快递查询小助手 V1.2"), "V"), "1.2");

    // TextAfterLastOrWhole differs only when the marker is missing: then the whole text comes back
    // untrimmed; a marker at the end still gives the empty string.
    EXPECT_EQ(TextAfterLastOrWhole(G("A-B-韵达"), "-"), G("韵达"));
    EXPECT_EQ(TextAfterLastOrWhole(G(" 顺丰 "), "-"), G(" 顺丰 "));
    EXPECT_EQ(TextAfterLastOrWhole("a- b ", "-"), " b ");
    EXPECT_EQ(TextAfterLastOrWhole("a-", "-"), "");
    EXPECT_EQ(TextAfterLastOrWhole(kTrailA + "x", "A"), kTrailA + "x");
}

TEST(GbkFullWidth, ConvertsAsciiAndKeepsDoubleByteCharacters) {
    // Printable ASCII becomes two-byte full-width forms, the space A1 A1; double-byte characters
    // pass through, while tab and 7F stay single bytes.
    EXPECT_EQ(ToFullWidth("ESM"), G("ＥＳＭ"));
    EXPECT_EQ(ToFullWidth(" "), "\xA1\xA1");
    EXPECT_EQ(ToFullWidth("~"), "\xA1\xAB");
    EXPECT_EQ(ToFullWidth("!}"), "\xA3\xA1\xA3\xFD");
    EXPECT_EQ(ToFullWidth(G("申通")), G("申通"));
    EXPECT_EQ(ToFullWidth(G("申") + "\xB0"), G("申"));  // lead byte standing last dropped
    EXPECT_EQ(ToFullWidth("\t\x7F"), "\t\x7F");
}

TEST(GbkBytes, TextOfStopsAtTheFirstZeroByte) {
    // Everything from the first zero byte on is dropped; a lone zero gives the empty string.
    EXPECT_EQ(TextOf(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(TextOf("abc"), "abc");
    EXPECT_EQ(TextOf(std::string("\0", 1)), "");
}

TEST(GbkBytes, HexDigitValueOfEveryByte) {
    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                          11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
    }
    // The other 234 byte values must all give -1.
    for (int b = 0; b < 256; ++b) {
        if (digits.find(char(b)) == std::string::npos) {
            EXPECT_EQ(HexDigitValue(char(b)), -1) << "byte " << b;
        }
    }
}

TEST(GbkBytes, AppendHexByteInEitherCase) {
    std::string out = "%";
    for (const int byte : {0x00, 0x09, 0x7F, 0xA5, 0xFF}) {
        // true gives upper-case digits; each byte adds exactly two, so 00 keeps its leading zero.
        AppendHexByte(out, static_cast<unsigned char>(byte), true);
    }
    EXPECT_EQ(out, "%00097FA5FF");
    out.clear();
    AppendHexByte(out, 0xBC, false);
    AppendHexByte(out, 0x3e, false);
    EXPECT_EQ(out, "bc3e");
}

TEST(GbkBytes, WholeCharPrefixNeverEndsInHalfACharacter) {
    const std::string_view text = "a\xBF\xEC\xB5\xDD";  // a, then two double-byte characters
    // Indexed by max: with max 2 the cut would split 快, so only a is kept; 5 and 6 both hold the
    // whole 5-byte text.
    const std::string_view expected[] = {"", "a", "a", "a\xBF\xEC", "a\xBF\xEC", text, text};
    for (std::size_t max = 0; max < std::size(expected); ++max) {
        EXPECT_EQ(WholeCharPrefix(text, max), expected[max]) << max;
    }
    // A lead byte standing last is a whole character of one byte.
    EXPECT_EQ(WholeCharPrefix("ab\xBF", 3), "ab\xBF");
    EXPECT_EQ(WholeCharPrefix("ab\xBF", 2), "ab");
}

TEST(GbkBytes, StartsCharacterAsTheWalkFromTheStartSeesIt) {
    struct Case {
        std::string text;
        std::string starts;  // per byte: 'y' where a character starts, '.' inside one
    };
    const Case cases[] = {
        {"abc", "yyy"},
        {G("快递"), "y.y."},
        {"a" + G("快") + "b", "yy.y"},
        {kTrailA + "A", "y.y"},             // 81 41 then A: the trail byte A starts nothing
        {"\xBF\xBF\xBF\xBF\xBF", "y.y.y"},  // a run of lead-range bytes pairs up from its start
        {"x\x81\x41\xBF\xEC", "yy.y."},     // a trail byte below 0x80 ends the run
        {"\xB0", "y"},                      // a lead byte standing last
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.text.size(), c.starts.size());
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            EXPECT_EQ(StartsCharacter(c.text, i), c.starts[i] == 'y') << Hex(c.text) << " @" << i;
        }
    }
}

TEST(GbkBytes, LoneLeadByteAtTheEnd) {
    // The walk from the start decides: in BF EC B5 the B5 is unpaired, while in BF BF the second
    // byte is the first one's trail.
    EXPECT_TRUE(EndsInLoneLeadByte("ab\xBF"));
    EXPECT_TRUE(EndsInLoneLeadByte("\xBF\xEC\xB5"));  // a whole character, then a lead byte
    EXPECT_FALSE(EndsInLoneLeadByte("\xBF\xEC"));     // the lead byte has its trail byte
    EXPECT_FALSE(EndsInLoneLeadByte("\xBF\xBF"));     // a lead byte as a trail byte
    EXPECT_FALSE(EndsInLoneLeadByte("ab"));
    EXPECT_FALSE(EndsInLoneLeadByte(""));
}

TEST(GbkBytes, LineBreakOrZero) {
    for (const std::string_view held :
         {std::string_view("a\rb"), std::string_view("a\n"), std::string_view("a\0b", 3)}) {
        // A carriage return, a line feed or a zero byte anywhere counts; tab and GBK bytes do not.
        EXPECT_TRUE(HasLineBreakOrZero(held)) << held;
    }
    EXPECT_FALSE(HasLineBreakOrZero("a\tb \xBF\xEC"));
    EXPECT_FALSE(HasLineBreakOrZero(""));
}

}  // namespace
}  // namespace tamsel::text
