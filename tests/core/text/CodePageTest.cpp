/*
 * Checks the conversions between GBK and other encodings: lossy and strict UTF-8 to GBK, Big5 to
 * simplified GBK, GBK to and from UTF-16 with per-unit byte offsets, and the length of one UTF-8
 * sequence. Most table cases compare hex dumps from test::Hex, so a failure prints bytes rather
 * than text. A zero byte ends a text throughout. Bad input turns into '?' or U+FFFD, except in
 * Big5ToSimplified, which stops there, and Utf8ToGbkStrict, which refuses the whole text. One test
 * compares WellFormedGbkToUtf16 and GbkToUtf16 with ToUtf16 for every two-byte pair, and another
 * converts on four threads at once.
 */
#include "core/text/CodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/Gbk.h"

namespace tamsel::text {
namespace {

using test::G;
using test::Hex;

TEST(CodePage, Utf8ToGbk) {
    struct Case {
        std::string utf8, gbk;
    };
    // Utf8ToGbk is lossy: a character GBK lacks, a bad byte or a cut sequence each become one '?',
    // and a zero byte ends the text.
    const Case cases[] = {
        {"\xE5\xBF\xAB\xE9\x80\x92", "\xBF\xEC\xB5\xDD"},  // 快递
        {"plain ascii {\"context\":1}", "plain ascii {\"context\":1}"},
        {"", ""},
        {std::string("\xE5\xBF\xAB\0\xE9\x80\x92", 7), "\xBF\xEC"},  // ends at the zero byte
        {"\xF0\x9F\x98\x80!", "?!"},                                 // an emoji GBK lacks
        {"\xE2\x82\xAC", "\x80"},                                    // euro sign, cp936 0x80
        {"\xE4\xB8\x84", "\x81\x41"},                                // GBK extension 丄
        {"\xFF"
         "a",
         "?a"},             // invalid UTF-8
        {"\xE5\xBF", "?"},  // cut sequence at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Utf8ToGbk(c.utf8)), Hex(c.gbk)) << Hex(c.utf8);
    }
}

TEST(CodePage, Big5ToSimplified) {
    struct Case {
        std::string big5, gbk;
    };
    const Case cases[] = {
        {"\xA7\xD6\xBB\xBC", "\xBF\xEC\xB5\xDD"},  // 快遞 -> 快递
        {"abc", "abc"},
        {"", ""},
        {std::string("\xA7\xD6\0\xBB\xBC", 5), "\xBF\xEC"},
        {"\xB0\xEA\xBB\xDA", G("国际")},  // 國際
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Big5ToSimplified(c.big5)), Hex(c.gbk)) << Hex(c.big5);
    }
}

// Where Utf8ToGbk writes '?', Big5ToSimplified stops at the first character GBK cannot hold: a, A1
// 45, b gives only a, and that character alone gives the empty string.
TEST(CodePage, Big5CharacterThatGbkCannotHoldEndsTheText) {
    // Big5 A1 45 is the hyphenation point U+2027, which GBK lacks.
    EXPECT_EQ(Big5ToSimplified("a\xA1\x45"
                               "b"),
              "a");
    EXPECT_EQ(Big5ToSimplified("\xA1\x45"), "");
}

TEST(CodePage, RoundTripsThroughUtf16) {
    const std::string gbk = G("申通 ESM ＥＳＭ 签收人");
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);
    EXPECT_EQ(GbkToUtf8(gbk), "申通 ESM ＥＳＭ 签收人");
    EXPECT_EQ(ToUtf16("\xBF\xEC", kAnsiCodePage), u"快");
    EXPECT_EQ(FromUtf16(u"快\u00e9", kGbkCodePage), "\xBF\xEC\xA8\xA6");
    // A zero unit ends the text, so b is never converted.
    EXPECT_EQ(FromUtf16(u"a\u0000b"), "a");
    EXPECT_EQ(FromUtf16(u"\u0e01"), "?");   // Thai, not in GBK
    EXPECT_EQ(ToUtf16("x", 12345), u"");    // unknown code page
    EXPECT_EQ(ToUtf16("\xB0"), u"\ufffd");  // lone lead byte, as UTF-8 input
    EXPECT_EQ(GbkToUtf16("a\xB0"), u"a\ufffd");
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Each thread counts only into its own slot, so the counters need no lock and a nonzero slot
    // names the failing thread.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                if (Utf8ToGbk("\xE5\xBF\xAB\xE9\x80\x92") != "\xBF\xEC\xB5\xDD" ||
                    Big5ToSimplified("\xA7\xD6\xBB\xBC") != "\xBF\xEC\xB5\xDD") {
                    ++failures[std::size_t(t)];
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(CodePage, GbkToUtf16GivesTheByteOffsetOfEachUnit) {
    std::vector<std::int32_t> offsets;
    // 快 a, a lead byte with a bad trail byte, b, a lead byte standing last.
    const std::u16string units = GbkToUtf16(
        "\xBF\xEC"
        "a\x81 b\x81",
        offsets);
    EXPECT_EQ(units, std::u16string(u"\u5FEBa\uFFFD b\uFFFD"));
    // One offset per unit, plus the byte length at the end: 快 at 0, a at 2, the lead 81 whose
    // trail is a space gives FFFD at 3 and leaves the space to stand at 4, b at 5, the last 81
    // gives FFFD at 6, and 7 closes the list.
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(GbkToUtf16("ab\0cd", offsets), u"ab");  // a text ends at its first zero byte
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(GbkToUtf16("", offsets), u"");
    // An empty text still gives one offset, 0, its end.
    EXPECT_EQ(offsets, std::vector<std::int32_t>{0});
}

TEST(CodePage, PairTableAgreesWithTheConverterForEveryPair) {
    std::vector<std::int32_t> offsets;
    int mismatches = 0;
    // Every lead from 0x81 to 0xFE with every trail from 0x40 to 0xFE: 126 times 191, 24066 pairs.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair = {char(lead), char(trail)};
            const std::u16string byConverter = ToUtf16(pair, kGbkCodePage);
            std::u16string units;
            const bool wellFormed = WellFormedGbkToUtf16(pair, units);
            // The converter reads a pair as one character when it yields a single unit that is not
            // the replacement U+FFFD.
            const bool oneCharacter = byConverter.size() == 1 && byConverter[0] != u'\uFFFD';
            if (wellFormed != oneCharacter || (wellFormed && units != byConverter) ||
                GbkToUtf16(pair, offsets) != byConverter) {
                ADD_FAILURE() << Hex(pair);
                // Stops after the eleventh mismatch to keep the output short.
                if (++mismatches > 10) {
                    return;
                }
            }
        }
    }
    std::u16string units;
    EXPECT_TRUE(WellFormedGbkToUtf16("\xBF\xEC\xB5\xDD abc", units));  // 快递 abc
    EXPECT_EQ(units, u"\u5FEB\u9012 abc");
    EXPECT_FALSE(WellFormedGbkToUtf16("ab\x80", units));  // one byte, yet not ASCII
    EXPECT_FALSE(WellFormedGbkToUtf16("ab\xBF", units));  // a lead byte standing last
    // The failed call leaves units empty, though "ab" alone would convert.
    EXPECT_TRUE(units.empty());
}

TEST(CodePage, Utf8ToGbkStrictRefusesWhatGbkCannotHold) {
    struct Case {
        std::string utf8;
        std::optional<std::string> gbk;
        char32_t refused;
    };
    const Case cases[] = {
        {"", std::string(), 0},
        {"a?b", std::string("a?b"), 0},  // a question mark of its own is no loss
        {"快递?", G("快递?"), 0},
        {"\xE2\x82\xAC", std::string("\x80"), 0},  // euro sign
        {"签收😀人", std::nullopt, U'\U0001F600'},
        {"ok\xFF", std::nullopt, U'\uFFFD'},        // not UTF-8
        {"\xEA\xB0\x80", std::nullopt, U'\uAC00'},  // a Korean syllable
    };
    for (const Case& c : cases) {
        // Reset for every case; 0 means nothing was refused.
        char32_t refused = 0;
        EXPECT_EQ(Utf8ToGbkStrict(c.utf8, &refused), c.gbk) << c.utf8;
        EXPECT_EQ(refused, c.refused) << c.utf8;
    }
}

TEST(CodePage, Utf8SequenceLengthTakesOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"a", 1},
        {"\xC3\xA9x", 2},
        {"\xE5\xBF\xAB", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"", 0},
        {"\x80", 0},
        {"\xC0\xAF", 0},          // overlong
        {"\xED\xA0\x80", 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xE5\xBF", 0},
        {"\xE5"
         "a"
         "\xAB",
         0},  // cut short, broken
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8SequenceLength(c.bytes), c.length) << Hex(c.bytes);
    }
}

}  // namespace
}  // namespace tamsel::text
