/*
 * Tests RegexMatcher, in which MatchAll compiles a pattern and collects the matches of one
 * subject, all of them when global is set or just the first otherwise. MatchCount, MatchText,
 * GroupText, PatternText and ReplaceMatches then read that stored run until the next MatchAll
 * replaces it. Matches and groups are numbered from 1, and an index outside the run gives an empty
 * text with position -1. The cases fix the dialect, byte-offset positions over GBK text built with
 * G(), the state after a pattern is refused, the replacement tokens, and the limits that stop
 * runaway runs.
 */
#include "core/util/RegexMatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/Gbk.h"

namespace tamsel::util {
namespace {

using test::G;

// Matches are numbered from 1, so the loop runs from 1 to MatchCount inclusive and keeps the run's
// order.
std::vector<text::Text> AllMatches(const RegexMatcher& matcher) {
    std::vector<text::Text> texts;
    for (int n = 1; n <= matcher.MatchCount(); ++n) {
        texts.push_back(matcher.MatchText(n));
    }
    return texts;
}

// The flags in each row follow MatchAll's argument order: caseSensitive, multiline, global. For
// "x*" over "axb" the empty match at 0 moves the search on one byte, then come "x" at 1, an empty
// match at 2 before b, and an empty match at 3 at the end, which makes four matches.
TEST(RegexMatcher, Dialect) {
    const struct {
        std::string pattern, subject;
        bool caseSensitive, multiline, global;
        std::vector<text::Text> matches;
    } cases[] = {
        {R"(t(\d))", "T1 t2", false, true, true, {"T1", "t2"}},  // case ignored by default
        {R"(t(\d))", "T1 t2", true, true, true, {"t2"}},
        {R"(t(\d))", "T1 t2", false, true, false, {"T1"}},     // not global: the first only
        {"a.b", "a\rb a\nb axb", false, true, true, {"axb"}},  // a dot stops at CR and LF
        {R"(^\w+$)", "one\r\ntwo\nthree\rfour", false, true, true, {"one", "two", "three", "four"}},
        {R"(^\w+$)", "one\r\ntwo", false, false, true, {}},
        {R"(^\w+$)", "one\n", false, false, true, {}},  // without multiline $ is the very end
        {"^t", "two\nten", false, false, true, {"t"}},
        {R"(\s)", "a b\tc" + G("　d"), false, true, true, {" ", "\t"}},  // ASCII blanks only
        {R"(\S+)", G("申通 ab"), false, true, true, {G("申通"), "ab"}},
        {R"(\d+)", G("１２") + "34", false, true, true, {"34"}},    // ASCII digits only
        {R"(\u5FEB\x41)", G("快A"), true, true, true, {G("快A")}},  // ECMAScript escapes
        {"x*", "axb", false, true, true, {"", "x", "", ""}},        // empty matches move on
        {"(a)|b", "ab", false, true, true, {"a", "b"}},
        {"[^]", "ab", false, true, true, {"a", "b"}},
        {G("快递"), G("快递") + "x" + G("快递"), false, true, true, {G("快递"), G("快递")}},
        {"e", "Ee", false, true, true, {"E", "e"}},
        {G("ｅ"), G("Ｅｅ"), false, true, true, {G("ｅ")}},  // only ASCII letters fold
    };
    // A fresh matcher per case keeps one run's matches out of the next. The assert stops a refused
    // pattern from showing up as a plain mismatch in the list of matches.
    for (const auto& c : cases) {
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.MatchAll(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global))
            << test::Utf8(c.pattern);
        EXPECT_EQ(AllMatches(matcher), c.matches)
            << test::Utf8(c.pattern) << " over " << test::Hex(c.subject);
    }
}

// GroupText takes the match number and then the group number, both from 1. Group 0 is not the
// whole match here; like any index outside the run, it gives an empty text. GroupCount is the
// number of capture groups in the pattern.
TEST(RegexMatcher, GroupsOfEachMatch) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.MatchAll(R"(t(\d))", "T1 t2"));
    EXPECT_EQ(matcher.MatchCount(), 2);
    EXPECT_EQ(matcher.GroupCount(), 1);
    EXPECT_EQ(matcher.GroupText(1, 1), "1");
    EXPECT_EQ(matcher.GroupText(2, 1), "2");
    EXPECT_EQ(matcher.GroupText(2, 2), "");  // no such group
    EXPECT_EQ(matcher.GroupText(3, 1), "");  // no such match
    EXPECT_EQ(matcher.GroupText(1, 0), "");
    EXPECT_EQ(matcher.MatchText(0), "");
    EXPECT_EQ(matcher.MatchText(3), "");
    EXPECT_EQ(matcher.PatternText(), R"(t(\d))");

    // In "(a)|(b)" over "b", group 1 takes no part in the match, so it gives an empty text and
    // position -1. Group 2 gives "b" at offset 0.
    ASSERT_TRUE(matcher.MatchAll("(a)|(b)", "b"));
    // It starts at 99, so the test sees GroupText write -1 rather than leave the variable alone.
    int position = 99;
    EXPECT_EQ(matcher.GroupText(1, 1, &position), "");  // did not take part
    EXPECT_EQ(position, -1);
    EXPECT_EQ(matcher.GroupText(1, 2, &position), "b");
    EXPECT_EQ(position, 0);
}

// Positions count bytes, so each double-byte character takes two. In "快快aa" the second a is at
// 4+1=5. A byte that cannot pair with the byte after it counts as one position and never hides the
// a after it: in "\x81 a" the space is not taken as a trail byte, so a is at 2, and a lead byte at
// the very end leaves the a at 0.
TEST(RegexMatcher, PositionsAreByteOffsetsIntoTheSubject) {
    const struct {
        std::string pattern, subject;
        std::vector<int> positions;
    } cases[] = {
        {"a", G("快a"), {2}},
        {"a", G("快快") + "aa", {4, 5}},  // the second a, not the first one again
        {"a", G("快") + "a" + G("递") + "a", {2, 5}},
        {G("递"), G("快递快递"), {2, 6}},
        {"a", "\x81 a", {2}},  // a lead byte with a bad trail byte
        {"a",
         "\xFF"
         "a\x80"
         "a",
         {1, 3}},
        {"a", "a\x81", {0}},  // a lead byte at the end
    };
    // The patterns are literals, so each match text equals the pattern; what is checked is the
    // offset written to the out-parameter.
    for (const auto& c : cases) {
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.MatchAll(c.pattern, c.subject));
        std::vector<int> positions;
        for (int n = 1; n <= matcher.MatchCount(); ++n) {
            int position = -1;
            EXPECT_EQ(matcher.MatchText(n, &position), c.pattern);
            positions.push_back(position);
        }
        EXPECT_EQ(positions, c.positions) << test::Hex(c.subject);
    }
}

// A matcher that has never run has no subject, so ReplaceMatches gives "". After a run with no
// matches it gives the subject back unchanged, which tells "no run" apart from "no matches".
TEST(RegexMatcher, NewObjectAndEmptyRun) {
    RegexMatcher matcher;
    int position = 7;
    EXPECT_EQ(matcher.MatchCount(), 0);
    EXPECT_EQ(matcher.GroupCount(), 0);
    EXPECT_EQ(matcher.MatchText(1, &position), "");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(matcher.PatternText(), "");
    EXPECT_EQ(matcher.ReplaceMatches("x"), "");

    ASSERT_TRUE(matcher.MatchAll("(z)", "abc"));  // a run without matches still succeeds
    EXPECT_EQ(matcher.MatchCount(), 0);
    EXPECT_EQ(matcher.GroupCount(), 0);
    EXPECT_EQ(matcher.MatchText(1), "");
    EXPECT_EQ(matcher.ReplaceMatches("x"), "abc");
}

// Each refused pattern makes MatchAll return false and clears the earlier run, yet PatternText
// still reports the refused pattern. With no usable run, ReplaceMatches gives "" rather than the
// subject.
TEST(RegexMatcher, PatternThatDoesNotCompile) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.MatchAll("b", "abc"));
    ASSERT_EQ(matcher.MatchCount(), 1);
    for (const char* pattern : {"(", "a{2,1}", "[z-a]", "(?<=a+)b", "\\"}) {
        EXPECT_FALSE(matcher.MatchAll(pattern, "abc")) << pattern;
        EXPECT_EQ(matcher.MatchCount(), 0);  // the previous run's matches are gone
        EXPECT_EQ(matcher.MatchText(1), "");
        EXPECT_EQ(matcher.PatternText(), pattern);
        EXPECT_EQ(matcher.ReplaceMatches("x"), "");
    }
    EXPECT_TRUE(matcher.MatchAll("c", "abc"));  // and the object stays usable
    EXPECT_EQ(matcher.MatchText(1), "c");
}

// \S takes the first digit of the year, so group 1 starts at the match plus 10 bytes: 9 for
// {"time":" and 1 for that digit. Groups 2 and 3 start right after "context":" (11 bytes) and
// "ftime":" (9 bytes). The lazy (.*?) stops at the first closing quote, so the empty context of
// the third record gives an empty group.
TEST(RegexMatcher, TraceReplyWithTheQueryPattern) {
    const std::string reply = G(
        R"({"message":"ok","data":[{"time":"2024-03-02 10:01:00","context":"【深圳市】已签收，签收人：本人","ftime":"2024-03-02 10:01:00"},)"
        R"({"time":"2024-03-01 08:30:00","context":"快件已到达 深圳转运中心","ftime":"2024-03-01 08:30:00"},)"
        R"({"time":"2024-02-29 21:15:00","context":"","ftime":"2024-02-29 21:15:00"}]})");
    RegexMatcher matcher;
    ASSERT_TRUE(
        matcher.MatchAll(R"re({"time":"\S(.*?)","context":"(.*?)","ftime":"(.*?)"})re", reply));
    ASSERT_EQ(matcher.MatchCount(), 3);
    EXPECT_EQ(matcher.GroupCount(), 3);
    const struct {
        std::string time, context, ftime;
    } lines[] = {
        {"024-03-02 10:01:00", G("【深圳市】已签收，签收人：本人"), "2024-03-02 10:01:00"},
        {"024-03-01 08:30:00", G("快件已到达 深圳转运中心"), "2024-03-01 08:30:00"},
        {"024-02-29 21:15:00", "", "2024-02-29 21:15:00"},
    };
    // Each search starts one byte past the last match, so find locates the next record and shows
    // that the matches come in subject order.
    std::size_t searchFrom = 0;
    for (int n = 1; n <= 3; ++n) {
        const auto& line = lines[n - 1];
        int matchAt = -1;
        const text::Text whole = matcher.MatchText(n, &matchAt);
        ASSERT_EQ(std::size_t(matchAt), reply.find("{\"time\"", searchFrom));
        EXPECT_EQ(reply.substr(std::size_t(matchAt), whole.size()), whole);
        searchFrom = std::size_t(matchAt) + 1;

        const text::Text groups[] = {line.time, line.context, line.ftime};
        const std::size_t groupAt[] = {
            std::size_t(matchAt) + 10,
            reply.find("\"context\":\"", std::size_t(matchAt)) + 11,
            reply.find("\"ftime\":\"", std::size_t(matchAt)) + 9,
        };
        for (int k = 1; k <= 3; ++k) {
            int position = -1;
            EXPECT_EQ(matcher.GroupText(n, k, &position), groups[k - 1]) << n << "/" << k;
            EXPECT_EQ(std::size_t(position), groupAt[k - 1]) << n << "/" << k;
        }
    }
}

// In a replacement, $n is group n, $& the whole match, $` the text before it, $' the text after it
// and $$ a dollar sign. $0, a group that does not exist, $x and a trailing $ are kept as literal
// text. With one group, $10 reads as $1 followed by "0". For "x*" over "axb" the four matches
// become "-a--b-".
TEST(RegexMatcher, ReplaceMatches) {
    const struct {
        const char* pattern;
        std::string subject;
        bool global;
        std::string replacement, expected;
    } cases[] = {
        {R"((\d+)-(\d+))", "1-2 and 33-44", true, "$2:$1", "2:1 and 44:33"},
        {R"((\d+)-(\d+))", "1-2 and 33-44", false, "$2:$1", "2:1 and 33-44"},
        {R"(\d)", "a1b", true, "[$&|$`|$'|$$]", "a[1|a|b|$]b"},
        {R"((\d))", "a1b", true, "$0$2$x$", "a$0$2$x$b"},  // no such group: literal
        {R"((\d))", "a1b", true, "$10", "a10b"},           // $1 followed by 0
        {"x*", "axb", true, "-", "-a--b-"},
        {R"((\S+))", G("申通 到"), true, G("【$1】"), G("【申通】 【到】")},
        {"z", "abc", true, "y", "abc"},
    };
    for (const auto& c : cases) {
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.MatchAll(c.pattern, c.subject, false, true, c.global));
        EXPECT_EQ(matcher.ReplaceMatches(c.replacement), c.expected) << c.pattern;
    }
}

// Three limits make MatchAll fail and leave no matches: a step limit for one starting point, a
// time budget across all starting points, and a cap on the positions kept. One hundred groups on
// each of the 100'001 empty matches is too much, while 1'000 bytes give 1'001 matches, one per
// byte plus the end, and pass.
TEST(RegexMatcher, RunawayPatternsAreCutOff) {
    RegexMatcher matcher;
    // Exponential backtracking at one starting point: the step limit.
    EXPECT_FALSE(matcher.MatchAll("(a|aa)*[bc]", std::string(40, 'a')));
    EXPECT_EQ(matcher.MatchCount(), 0);
    // Each starting point stays under the step limit, but together they would take minutes:
    // the time budget.
    EXPECT_FALSE(matcher.MatchAll("(?:a|x)*[bc]", std::string(200'000, 'a')));
    EXPECT_EQ(matcher.MatchCount(), 0);
    // An empty match with a hundred groups at every place: too many positions to keep.
    std::string groups;
    for (int i = 0; i < 100; ++i) {
        groups += "()";
    }
    EXPECT_FALSE(matcher.MatchAll(groups, std::string(100'000, 'a')));
    EXPECT_EQ(matcher.MatchCount(), 0);
    EXPECT_TRUE(matcher.MatchAll(groups, std::string(1'000, 'a')));
    EXPECT_EQ(matcher.MatchCount(), 1'001);
    // None of this touches an ordinary run over a long subject.
    std::string subject;
    for (int i = 0; i < 20'000; ++i) {
        subject += "{\"k\":\"v" + std::to_string(i) + "\"}";
    }
    // There are 20'000 well-formed records, each with one short lazy group, so no limit is reached
    // and the last group is "v19999".
    ASSERT_TRUE(matcher.MatchAll(R"re(\{"k":"(.*?)"\})re", subject));
    EXPECT_EQ(matcher.MatchCount(), 20'000);
    EXPECT_EQ(matcher.GroupText(20'000, 1), "v19999");
}

}  // namespace
}  // namespace tamsel::util
