// The JSON escapes of a reply's texts, decoded in GBK.
#include "core/tracking/JsonEscapes.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::tracking {
namespace {

using test::G;
using test::Hex;

TEST(JsonEscapesTest, DecodesEveryEscapeOfAJsonString) {
    struct Case {
        std::string in;  // GBK
        std::string out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {G("已签收"), G("已签收")},
        {R"(\"A\")", "\"A\""},
        {R"(a\\b)", "a\\b"},
        {R"(a\/b)", "a/b"},
        {R"(\b\f\t)", "\b\f\t"},
        {R"(\u5feb\u9012)", G("快递")},
        {R"(\u5FEB)", G("快")},
        {R"(A\u5febB\u9012C)", G("A快B递C")},
        {R"(\u0041\u002f)", "A/"},
        {G(R"(由\"丰巢\"代收)"), G("由\"丰巢\"代收")},
        // Above the BMP: a surrogate pair is one character; GBK lacks it.
        {R"(\ud83d\udce6!)", "?!"},
        {R"(\ud83dx)", "?x"},       // lone high surrogate
        {R"(\udce6\ud83d)", "??"},  // lone low, then lone high at the end
        {R"(\u0e01)", "?"},         // Thai: not in GBK
        // A text is one line of the history, and a zero byte would end it.
        {R"(a\nb\r\nc)", "a b  c"},
        {R"(a\u000ab\u0000c)", "a b c"},
        // Not escapes: kept as they stand.
        {R"(\x41)", R"(\x41)"},
        {R"(\u12)", R"(\u12)"},
        {R"(\u12G4)", R"(\u12G4)"},
        {"end\\", "end\\"},
        {R"(\\u0041)", R"(\u0041)"},  // an escaped backslash, then plain text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(DecodeJsonEscapes(c.in)), Hex(c.out)) << c.in;
    }
}

TEST(JsonEscapesTest, TrailBytesThatLookLikeABackslashAreNoEscape) {
    // 0x5C is a trail byte of many GBK characters; "\x95\x5C" + "n" is that character and n.
    const std::string text =
        "\x95\x5C"
        "n\x95\x5C"
        "u0041";
    EXPECT_EQ(DecodeJsonEscapes(text), text);
    const std::string mixed =
        "\x95\x5C"
        R"(\n)";
    EXPECT_EQ(DecodeJsonEscapes(mixed), "\x95\x5C ");
}

}  // namespace
}  // namespace tamsel::tracking
