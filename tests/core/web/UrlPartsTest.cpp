/*
 * These are table tests for the URL helpers. HostOf, PathOf, PortOf and IsSecureUrl each split the
 * same address, RequestTargetOf escapes a path for the request line, and WithHttpScheme adds a
 * scheme where one is missing. Each row is one parameterised case, shown in test output by its URL
 * or name. The rows pin down a case rule: stripping a scheme and checking for one look at lower
 * case only, while IsSecureUrl ignores case.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/web/TimedFetch.h"
#include "core/web/UrlParts.h"

namespace tamsel::web {
namespace {

// One address and the expected host, path, port and secure flag that the four helpers must give
// for it.
struct UrlCase {
    const char* url;
    const char* host;
    const char* path;
    int port;
    bool secure;
};

// Test names and failure messages show the case by its name.
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.url;
}

// The rows show the defaults and edge cases. The port defaults to 80, or 443 for https; an empty
// or non-numeric port gives 0; and an oversized one gives 2147483647. The host comes back in lower
// case, and a missing path becomes "/". An upper-case scheme is kept in the host and path, yet
// PortOf still reads the port.
const UrlCase kUrlCases[] = {
    {"http://MyHost:81/a/b?c=1", "myhost", "/a/b?c=1", 81, false},
    {"http://MyHost", "myhost", "/", 80, false},
    {"http://MyHost:8080/p", "myhost", "/p", 8080, false},
    // HostOf removes the scheme in exact case only, so an upper-case one is taken for the host.
    {"HTTP://MyHost:82/x", "http", "//MyHost:82/x", 82, false},
    {"https://MyHost/p", "myhost", "/p", 443, true},
    {"https://MyHost:8443/p?q=1", "myhost", "/p?q=1", 8443, true},
    {"HTTPS://MyHost:8443/p", "https", "//MyHost:8443/p", 8443, true},
    {"MyHost/p", "myhost", "/p", 80, false},
    {"MyHost:9000", "myhost", "/", 9000, false},
    {"http://a.example/?next=https://b.example/", "a.example", "/?next=https://b.example/", 80,
     false},
    {"http://MyHost:/p", "myhost", "/p", 0, false},
    {"http://MyHost:x1/p", "myhost", "/p", 0, false},
    {"http://MyHost:99999999999/p", "myhost", "/p", 2147483647, false},
    {"", "", "/", 80, false},
};

class UrlPartsTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlPartsTest, SplitsTheAddress) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(HostOf(c.url), c.host);
    EXPECT_EQ(PathOf(c.url), c.path);
    EXPECT_EQ(PortOf(c.url), c.port);
    EXPECT_EQ(IsSecureUrl(c.url), c.secure);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlPartsTest, ::testing::ValuesIn(kUrlCases));

// Only an https at the very start counts, in any case. An https address inside the query leaves
// the URL plain, with port 80.
TEST(UrlPartsTest, HttpsAnywhereButTheStartIsNotSecure) {
    EXPECT_FALSE(IsSecureUrl("http://MyHost/track?back=https://other/"));
    EXPECT_EQ(PortOf("http://MyHost/track?back=https://other/"), 80);
    EXPECT_TRUE(IsSecureUrl("hTTps://MyHost/"));
}

struct TargetCase {
    const char* name;
    std::string path;
    std::string target;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// Space, control bytes and DEL become %XX, and a '%' not followed by two hex digits becomes %25.
// Valid escapes stay in either case. Bytes of 0x80 and above, and other printable characters, pass
// unchanged.
const TargetCase kTargetCases[] = {
    {"Plain", "/track?postid=12&id=1", "/track?postid=12&id=1"},
    {"Blank", "/track?postid=12 34&id=1", "/track?postid=12%2034&id=1"},
    {"ControlBytesAndDel", "/a\tb\r\nc\x7F\x01", "/a%09b%0D%0Ac%7F%01"},
    {"ValidEscapesStay", "/a%20b?q=%e4%BF", "/a%20b?q=%e4%BF"},
    {"LonePercentEscaped", "/100%?p=%zz&q=%4", "/100%25?p=%25zz&q=%254"},
    {"GbkBytesUnchanged", "/q?n=\xBF\xEC\xB5\xDD \xA1\xA1", "/q?n=\xBF\xEC\xB5\xDD%20\xA1\xA1"},
    {"OtherPrintableBytesUnchanged", "/a\"<>{}|\\^`#f", "/a\"<>{}|\\^`#f"},
};

class RequestTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RequestTargetTest, EscapesWhatCannotStandInARequestLine) {
    const TargetCase& c = GetParam();
    EXPECT_EQ(RequestTargetOf(c.path), c.target);
    // Encoding a second time must change nothing. This holds only because valid %XX escapes are
    // kept rather than escaped again.
    EXPECT_EQ(RequestTargetOf(c.target), c.target);  // encoding twice changes nothing
}

INSTANTIATE_TEST_SUITE_P(Table, RequestTargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SchemeCase {
    const char* given;
    const char* fetched;
};

void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << c.given;
}

class WithHttpSchemeTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(WithHttpSchemeTest, PrefixesUnlessTheSchemeIsThereInLowerCase) {
    EXPECT_EQ(WithHttpScheme(GetParam().given), GetParam().fetched);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithHttpSchemeTest,
    ::testing::Values(SchemeCase{"MyHost/track?id=1", "http://MyHost/track?id=1"},
                      SchemeCase{"HTTP://MyHost/", "http://HTTP://MyHost/"},
                      SchemeCase{"Https://MyHost/", "http://Https://MyHost/"},
                      SchemeCase{"http://MyHost/", "http://MyHost/"},
                      SchemeCase{"https://MyHost/", "https://MyHost/"},
                      SchemeCase{" http://MyHost/", "http:// http://MyHost/"}));

}  // namespace
}  // namespace tamsel::web
