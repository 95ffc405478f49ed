/*
 * Checks the request-header helpers against fixed inputs and exact expected text. The helpers
 * complete a caller's header block, find the User-Agent text, drop body lines, collect Set-Cookie
 * values, split header text into lines and hold the fixed GBK texts. Most checks are tables run as
 * parameterized tests. Each case is named, so a failure points to its row.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "core/web/HeaderLines.h"
#include "core/web/HttpExchange.h"
#include "core/web/RequestHeaders.h"
#include "core/web/TimedFetch.h"
#include "support/Gbk.h"

namespace tamsel::web {
namespace {

// The host keeps its case in the expected Referer line, which repeats the URL as given.
const std::string kUrl = "http://MyHost/p";
// Built from the library's own constants, so the expectations follow any change to them.
const std::string kAccept(kDefaultAcceptLine);
const std::string kReferer = "Referer: http://MyHost/p\r\n";
const std::string kLanguage(kDefaultLanguageLine);
const std::string kForm(kFormContentTypeLine);

struct HeaderCase {
    const char* name;
    std::string method;
    std::string extra;
    std::string body;
    std::string cookies;
    std::string expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The expected blocks put the caller's lines first and the added ones after, in the order Accept,
// Referer, Accept-Language, form type, Content-Length, then Cookie followed by an empty line.
// Content-Length counts bytes, so "x=\xBF\xEC" gives 4. The PUT case gets neither body nor cookie
// lines.
const HeaderCase kHeaderCases[] = {
    {"PlainGet", "GET", "", "", "", kAccept + kReferer + kLanguage},
    {"LanguageLineAloneSuppressesAccept", "GET", "Accept-Language: en\r\n", "", "",
     "Accept-Language: en\r\n" + kReferer},
    {"ProbesIgnoreCase", "GET", "accept-language: en\r\n", "", "",
     "accept-language: en\r\n" + kReferer},
    {"RefererNoIsRemovedAndNoRefererAdded", "GET", "RefererNo\r\n", "", "",
     "\r\n" + kAccept + kLanguage},
    {"RefererNoInOtherCaseStaysButStillSuppresses", "GET", "refererno\r\n", "", "",
     "refererno\r\n" + kAccept + kLanguage},
    {"OwnRefererKept", "GET", "Referer: http://Other/\r\n", "", "",
     "Referer: http://Other/\r\n" + kAccept + kLanguage},
    {"OwnUserAgentKeptInPlace", "GET", "User-Agent: Mine/1.0\r\n", "", "",
     "User-Agent: Mine/1.0\r\n" + kAccept + kReferer + kLanguage},
    {"PostWithBody", "POST", "", "a=1&b=2", "",
     kAccept + kReferer + kLanguage + kForm + "Content-Length: 7\r\n"},
    {"PostWithoutBody", "POST", "", "", "", kAccept + kReferer + kLanguage},
    {"PostWithOwnContentType", "POST", "Content-Type: text/plain\r\n", "a=1&b=2", "",
     "Content-Type: text/plain\r\n" + kAccept + kReferer + kLanguage + "Content-Length: 7\r\n"},
    {"GetWithCookies", "GET", "", "", "a=1; b=2",
     kAccept + kReferer + kLanguage + "Cookie: a=1; b=2\r\n\r\n"},
    {"PostWithBodyAndCookies", "POST", "", "x=\xBF\xEC", "a=1",
     kAccept + kReferer + kLanguage + kForm + "Content-Length: 4\r\nCookie: a=1\r\n\r\n"},
    {"OtherMethodGetsNoBodyOrCookieLines", "PUT", "", "a=1", "a=1", kAccept + kReferer + kLanguage},
};

class CompleteRequestHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

// The whole returned block must match byte for byte.
TEST_P(CompleteRequestHeadersTest, BuildsTheBlock) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(CompleteRequestHeaders(kUrl, c.method, c.extra, c.body, c.cookies), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CompleteRequestHeadersTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AgentCase {
    const char* name;
    std::string extra;
    std::string agent;
};

void PrintTo(const AgentCase& c, std::ostream* os) {
    *os << c.name;
}

// The name is found anywhere in the text and in any case, and the first match wins. Its text runs
// from after the colon to the CR LF, with surrounding blanks trimmed, the two-byte one included.
const AgentCase kAgentCases[] = {
    {"None", "", std::string(DefaultUserAgent)},
    {"OwnLineInAnyCase", "Accept: */*\r\nuser-agent: Mine\r\n", "Mine"},
    {"InsideAnotherHeaderName", "X-User-Agent: foo\r\n", "foo"},
    {"FirstOneCounts", "X-User-Agent: foo\r\nUser-Agent: bar\r\n", "foo"},
    {"BlanksTrimmed", "User-Agent: \xA1\xA1Mine/1.0 \r\n", "Mine/1.0"},
    {"WithoutColonNotAnAgent", "X-User-Agent-Hint 1\r\n", std::string(DefaultUserAgent)},
    // The agent ends at the CR LF after the name; without one there is no agent text.
    {"LastLineWithoutCrLf", "User-Agent: Mine", ""},
};

class AgentOfTest : public ::testing::TestWithParam<AgentCase> {};

TEST_P(AgentOfTest, TakesTheFirstUserAgentText) {
    EXPECT_EQ(AgentOf(GetParam().extra), GetParam().agent);
}

INSTANTIATE_TEST_SUITE_P(Table, AgentOfTest, ::testing::ValuesIn(kAgentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only lines whose whole name is Content-Type or Content-Length, in any case, are dropped; names
// that merely contain or extend them stay.
TEST(RequestHeadersTest, BodyLinesAreLeftOutForARequestWithoutBody) {
    EXPECT_EQ(WithoutBodyHeaders("X-A: 1\r\ncontent-type: text/plain\r\nContent-Length: 7\r\n"
                                 "X-Content-Length: 2\r\nContent-Typeless\r\n"),
              "X-A: 1\r\nX-Content-Length: 2\r\nContent-Typeless\r\n");
}

struct CookieCase {
    const char* name;
    std::string headers;
    std::string collected;
};

void PrintTo(const CookieCase& c, std::ostream* os) {
    *os << c.name;
}

// Each matching line loses its first 12 characters, and its value ends after its first semicolon;
// a value without one adds only a semicolon. So "X-Set-Cookie: a=1; p=/" keeps ": a=1;".
const CookieCase kCookieCases[] = {
    {"TwoLinesOneWithoutSemicolon",
     "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; path=/\r\nSet-Cookie: lang=cn\r\n\r\n", "sid=42;;"},
    {"NoCookies", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", ""},
    {"MarkerInAnyCase", "HTTP/1.1 200 OK\r\nset-cookie: a=1; HttpOnly\r\n\r\n", "a=1;"},
    {"LineFeedsAlone", "Set-Cookie: a=1; p=/\nSet-Cookie: b=2; p=/\n", "a=1;b=2;"},
    // The marker is taken to start its line: its length is dropped wherever it stands.
    {"MarkerNotAtLineStart", "X-Set-Cookie: a=1; p=/\r\n", ": a=1;"},
    {"Empty", "", ""},
};

class CollectCookiesTest : public ::testing::TestWithParam<CookieCase> {};

TEST_P(CollectCookiesTest, Collects) {
    EXPECT_EQ(CollectCookies(GetParam().headers), GetParam().collected);
}

INSTANTIATE_TEST_SUITE_P(Table, CollectCookiesTest, ::testing::ValuesIn(kCookieCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines split at each LF, with at most one CR dropped from their end; a final LF opens no empty
// line, while a lone CR still makes one empty line.
TEST(HeaderLinesTest, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
    const struct {
        std::string headers;
        std::vector<std::string> lines;
    } cases[] = {
        {"A: 1\r\nB: 2\n\r\nC", {"A: 1", "B: 2", "", "C"}},
        {"A: 1\r\n", {"A: 1"}},
        {"A: 1\r\r\n\n", {"A: 1\r", ""}},
        {"\r", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        detail::ForEachHeaderLine(c.headers,
                                  [&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(lines, c.lines) << c.headers;
    }
}

// The constants must equal, byte for byte, what test::G gives for these phrases.
TEST(FixedTextsTest, AreTheirGbkBytes) {
    EXPECT_EQ(TimeoutMessage,
              test::G("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时"
                      "返回＂的值设置长一些。"));
    EXPECT_EQ(kTrue, test::G("真"));
    EXPECT_EQ(kFalse, test::G("假"));
}

}  // namespace
}  // namespace tamsel::web
