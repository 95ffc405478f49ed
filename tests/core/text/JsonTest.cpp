// The JSON reader and string writer: values with their lines, and every kind of error at the
// line where it is.
#include "core/text/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace tamsel::text {
namespace {

TEST(JsonQuoted, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(JsonQuoted(""), "\"\"");
    EXPECT_EQ(JsonQuoted("a\"b\\c\nd\re\tf"), "\"a\\\"b\\\\c\\nd\\re\\tf\"");
    EXPECT_EQ(JsonQuoted(std::string("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
    EXPECT_EQ(JsonQuoted("快递 / 😀"), "\"快递 / 😀\"");  // other bytes as they are
}

TEST(ParseJson, ReadsEveryKindOfValueWithItsLine) {
    // Four members spread over four lines, the third of them blank, so each value's line can be
    // checked.
    const JsonParse parse = ParseJson(
        "{\"a\": [1, -2.5e3, true, false, null],\n"
        " \"b\": \"x\\u00e9\\ud83d\\ude00\\/\\\"\",\n"
        "\n"
        " \"c\": {}, \"c\": []}\n");
    ASSERT_TRUE(parse.value) << int(parse.error) << " at " << parse.line;
    const JsonValue& root = *parse.value;
    ASSERT_EQ(root.kind, JsonValue::Kind::Object);
    ASSERT_EQ(root.members.size(), 4u);  // a repeated key is kept
    const JsonValue& a = root.members[0].value;
    ASSERT_EQ(a.kind, JsonValue::Kind::Array);
    ASSERT_EQ(a.items.size(), 5u);
    // Numbers keep their source text, so -2.5e3 is not reformatted.
    EXPECT_EQ(a.items[0].text, "1");
    EXPECT_EQ(a.items[1].text, "-2.5e3");
    EXPECT_TRUE(a.items[2].boolean);
    EXPECT_EQ(a.items[3].kind, JsonValue::Kind::Boolean);
    EXPECT_FALSE(a.items[3].boolean);
    EXPECT_EQ(a.items[4].kind, JsonValue::Kind::Null);
    EXPECT_EQ(a.line, 1);
    const JsonValue* b = root.Find("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, "xé😀/\"");
    EXPECT_EQ(b->line, 2);
    EXPECT_EQ(root.members[2].value.line, 4);
    EXPECT_EQ(root.members[2].value.kind, JsonValue::Kind::Object);
    // Find returns the first of the repeated c, not the later array.
    EXPECT_EQ(root.Find("c"), &root.members[2].value);  // the first of a repeated key
    EXPECT_EQ(root.Find("d"), nullptr);
}

// name becomes the instance's name through the lambda below, so it must be a valid test-name
// suffix; line is where the parser stops.
struct Broken {
    const char* name;
    std::string text;
    JsonError error;
    int line;
};

class ParseJsonRefuses : public ::testing::TestWithParam<Broken> {};

TEST_P(ParseJsonRefuses, NamingTheErrorAndItsLine) {
    const JsonParse parse = ParseJson(GetParam().text);
    // A refused text gives no value, only the error and its line.
    EXPECT_FALSE(parse.value);
    EXPECT_EQ(parse.error, GetParam().error);
    EXPECT_EQ(parse.line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonRefuses,
    ::testing::Values(
        Broken{"Empty", "", JsonError::UnexpectedEnd, 1},
        Broken{"CutObject", "{\"a\": 1,\n", JsonError::UnexpectedEnd, 2},
        Broken{"CutString", "[\n\"abc", JsonError::UnexpectedEnd, 2},
        Broken{"CutWord", "[tru", JsonError::UnexpectedEnd, 1},
        Broken{"MissingComma", "{\"a\": 1\n \"b\": 2}", JsonError::UnexpectedCharacter, 2},
        Broken{"TrailingComma", "[1,\n]", JsonError::UnexpectedCharacter, 2},
        Broken{"BareKey", "{a: 1}", JsonError::UnexpectedCharacter, 1},
        Broken{"WrongWord", "[\n\n trux]", JsonError::UnexpectedCharacter, 3},
        Broken{"RawLineBreakInString", "[\"a\nb\"]", JsonError::ControlCharacter, 1},
        Broken{"UnknownEscape", "\n[\"\\x\"]", JsonError::BadEscape, 2},
        Broken{"ShortUnicodeEscape", "[\"\\u12g4\"]", JsonError::BadEscape, 1},
        Broken{"LoneHighSurrogate", "[\"\\ud83d\"]", JsonError::BadEscape, 1},
        Broken{"LoneLowSurrogate", "[\"\\ude00\"]", JsonError::BadEscape, 1},
        Broken{"NotUtf8", "[\"\xB5\xA5\"]", JsonError::BadUtf8, 1},
        Broken{"OverlongUtf8", "[\"\xC0\xAF\"]", JsonError::BadUtf8, 1},
        Broken{"LeadingZero", "[01]", JsonError::UnexpectedCharacter, 1},
        Broken{"BareMinus", "[-]", JsonError::BadNumber, 1},
        Broken{"NoFractionDigits", "[1.]", JsonError::BadNumber, 1},
        Broken{"NoExponentDigits", "[1e+]", JsonError::BadNumber, 1},
        Broken{"TwoValues", "{}\n\n{}", JsonError::TrailingText, 3},
        Broken{"TooDeep", std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']'),
               JsonError::TooDeep, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseJson, TakesNestingUpToTheLimit) {
    // kJsonMaxDepth nested arrays are accepted; the TooDeep case adds one more level and is
    // refused.
    const std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    EXPECT_TRUE(ParseJson(deepest).value);
}

TEST(ParseJson, QuotedTextsReadBackAsTheyWere) {
    for (const std::string& text : {std::string("plain"), std::string("\"\\\n\r\t"),
                                    std::string("\x01\x7f", 2), std::string("签收人：门卫 😀")}) {
        // Each text, control bytes and UTF-8 included, must come back unchanged from parsing its
        // quoted form.
        const JsonParse parse = ParseJson(JsonQuoted(text));
        ASSERT_TRUE(parse.value) << text;
        EXPECT_EQ(parse.value->text, text);
    }
}

}  // namespace
}  // namespace tamsel::text
