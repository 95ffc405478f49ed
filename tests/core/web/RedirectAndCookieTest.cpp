// The request engine against a recording server on loopback, on what lies between requests:
// the request a redirect leads to, the cookies it and later requests carry, and an address
// with bytes that cannot stand in a request line.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "RecordingServer.h"
#include "WireHelpers.h"
#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"

namespace tamsel::web {
namespace {

using test::CookieLineOf;
using test::Exchange;
using test::kAcceptLine;
using test::kAgentLine;
using test::kFormLines;
using test::kLanguageLine;
using test::RecordingServer;
using test::Replace;

struct RedirectCase {
    const char* name;
    int status;  // of the answer to /from, which sets r=1 and points to /to
    std::string method;
    std::string extra;
    std::string body;
    std::string cookies = {};
    // The request that arrives at /to: its line, the header lines after it ({host} and {url}
    // stand for the server's address and the first request's URL) and its body.
    std::string expectedLine;
    std::string expectedHeaders;
    std::string expectedBody;
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kStart = "Host: {host}\r\n" + kAgentLine;
const std::string kDefaults = kAcceptLine + "Referer: {url}\r\n" + kLanguageLine;

const RedirectCase kRedirectCases[] = {
    // Without body lines a server does not wait for a body that never comes.
    {"Post301BecomesGet", 301, "POST", "", "a=1&b=2", "", "GET /to HTTP/1.1",
     kStart + "Cookie: r=1\r\n" + kDefaults, ""},
    {"Post302BecomesGet", 302, "POST", "", "a=1&b=2", "", "GET /to HTTP/1.1",
     kStart + "Cookie: r=1\r\n" + kDefaults, ""},
    {"Post303BecomesGet", 303, "POST", "", "a=1&b=2", "", "GET /to HTTP/1.1",
     kStart + "Cookie: r=1\r\n" + kDefaults, ""},
    {"Post307KeepsMethodAndBody", 307, "POST", "", "a=1&b=2", "", "POST /to HTTP/1.1",
     kStart + "Cookie: r=1\r\n" + kDefaults + kFormLines, "a=1&b=2"},
    {"Post308KeepsMethodAndBody", 308, "POST", "", "a=1&b=2", "", "POST /to HTTP/1.1",
     kStart + "Cookie: r=1\r\n" + kDefaults + kFormLines, "a=1&b=2"},
    // The caller's own body lines describe the body too, and go with it.
    {"Post303DropsTheCallersBodyLines", 303, "POST", "X-Trace: 7\r\nContent-Type: text/plain\r\n",
     "a=1&b=2", "", "GET /to HTTP/1.1", kStart + "Cookie: r=1\r\nX-Trace: 7\r\n" + kDefaults, ""},
    // A cookie text of the caller's own is the only Cookie line, also after r=1 was set.
    {"OwnCookiesGet302", 302, "GET", "", "", "mine=1", "GET /to HTTP/1.1",
     kStart + kDefaults + "Cookie: mine=1\r\n", ""},
    {"OwnCookiesPost302", 302, "POST", "", "a=1&b=2", "mine=1", "GET /to HTTP/1.1",
     kStart + kDefaults + "Cookie: mine=1\r\n", ""},
    {"OwnCookiesPost307", 307, "POST", "", "a=1&b=2", "mine=1", "POST /to HTTP/1.1",
     kStart + kDefaults + kFormLines + "Cookie: mine=1\r\n", "a=1&b=2"},
};

class RedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectTest, RedirectedRequestCarriesItsOwnLines) {
    const RedirectCase& c = GetParam();
    RecordingServer server([&c](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/from") {
            response.set_header("Set-Cookie", "r=1; path=/");
            response.set_redirect("/to", c.status);
        } else {
            response.set_content("arrived", "text/plain");
        }
    });
    CookieJar jar;
    const std::string url = server.Url("/from");
    HttpExchange exchange = Exchange(url, c.method);
    exchange.extraHeaders = c.extra;
    exchange.requestBody = c.body;
    exchange.cookiesThenHeaders = c.cookies;

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "arrived");
    EXPECT_EQ(exchange.cookiesThenHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    const std::vector<test::RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[1].RequestLine(), c.expectedLine);
    EXPECT_EQ(requests[1].HeaderBlock(),
              Replace(Replace(c.expectedHeaders, "{host}", server.HostAndPort()), "{url}", url));
    EXPECT_EQ(requests[1].body, c.expectedBody);
    // What the redirect set is kept for later requests, whether or not it was sent.
    const std::vector<std::string> stored = jar.Cookies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].ends_with("\tr\t1")) << stored[0];
}

INSTANTIATE_TEST_SUITE_P(Table, RedirectTest, ::testing::ValuesIn(kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A request answered with a Set-Cookie value, made with a cookie text of its own or none.
struct CookieSetter {
    std::string path;
    std::string setCookie;
    std::string cookies = {};
};

struct CookiePathCase {
    const char* name;
    // Requests in this order.
    std::vector<CookieSetter> setters;
    // A later request without a cookie text of its own, the Cookie line it carries, and the
    // number of cookies the store holds then.
    std::string later;
    std::string expectedCookieLine;
    std::size_t stored;
};

void PrintTo(const CookiePathCase& c, std::ostream* os) {
    *os << c.name;
}

const CookiePathCase kCookiePathCases[] = {
    {"WithoutPathGoesToTheWholeHost", {{"/a/b/c", "c=1"}}, "/x", "Cookie: c=1", 1},
    {"WithoutPathFromARequestWithOwnCookies",
     {{"/a/b/c", "c=1", "mine=1"}},
     "/x",
     "Cookie: c=1",
     1},
    {"WithoutPathButOtherAttributes",
     {{"/a/b/c", "c=1; HttpOnly; Max-Age=600"}},
     "/x",
     "Cookie: c=1",
     1},
    // Set again without a Path from elsewhere, it replaces itself: one cookie, the new value.
    {"SetAgainFromAnotherPath", {{"/a/b/c", "c=1"}, {"/d/e", "c=2"}}, "/a/b/z", "Cookie: c=2", 1},
    // Deleted without a Path from elsewhere, it is gone.
    {"DeletedByMaxAgeFromAnotherPath", {{"/a/b/c", "c=1"}, {"/d/e", "c=; Max-Age=0"}}, "/x", "", 0},
    {"DeletedByExpiresFromAnotherPath",
     {{"/a/b/c", "c=1"}, {"/d/e", "c=; Expires=Thu, 01 Jan 1970 00:00:10 GMT"}},
     "/x",
     "",
     0},
    // Deleted by the reply to a request with a cookie text of its own, it leaves the store too.
    {"DeletedWithoutPathByARequestWithOwnCookies",
     {{"/a/b/c", "c=1"}, {"/d/e", "c=; Max-Age=0", "mine=1"}},
     "/x",
     "",
     0},
    {"DeletedAtTheRootByARequestWithOwnCookies",
     {{"/a/b/c", "c=1"}, {"/d/e", "c=; Path=/; Expires=Thu, 01 Jan 1970 00:00:10 GMT", "mine=1"}},
     "/x",
     "",
     0},
    {"ExplicitPathStillHolds", {{"/a/b/c", "c=1; Path=/a"}}, "/x", "", 1},
};

class CookiePathTest : public ::testing::TestWithParam<CookiePathCase> {};

TEST_P(CookiePathTest, CookieWithoutPathCountsAsSetForTheRoot) {
    const CookiePathCase& c = GetParam();
    std::map<std::string, std::string> setCookies;
    for (const CookieSetter& setter : c.setters) {
        setCookies[setter.path] = setter.setCookie;
    }
    RecordingServer server([&](const httplib::Request& request, httplib::Response& response) {
        if (const auto it = setCookies.find(request.path); it != setCookies.end()) {
            response.set_header("Set-Cookie", it->second);
        }
        response.set_content("ok", "text/plain");
    });
    CookieJar jar;
    for (const CookieSetter& setter : c.setters) {
        HttpExchange exchange = Exchange(server.Url(setter.path));
        exchange.cookiesThenHeaders = setter.cookies;
        PerformRequest(exchange, jar);
    }
    HttpExchange later = Exchange(server.Url(c.later));
    PerformRequest(later, jar);

    const std::vector<test::RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), c.setters.size() + 1);
    EXPECT_EQ(requests.back().RequestLine(), "GET " + c.later + " HTTP/1.1");
    EXPECT_EQ(CookieLineOf(requests.back()), c.expectedCookieLine);
    EXPECT_EQ(jar.Cookies().size(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Table, CookiePathTest, ::testing::ValuesIn(kCookiePathCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TargetCase {
    const char* name;
    std::string path;    // as given in the address
    std::string target;  // as it arrives in the request line
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

const TargetCase kTargetCases[] = {
    {"BlankInTheQuery", "/track?postid=12 34&id=1", "/track?postid=12%2034&id=1"},
    {"BlankInThePathBesideAnEscape", "/a b%20c/", "/a%20b%20c/"},
    {"GbkBytesAsTheyAre", "/track?com=\xBF\xEC\xB5\xDD&id=1", "/track?com=\xBF\xEC\xB5\xDD&id=1"},
    {"TabAndLonePercent", "/q?a=1\t2&b=50%", "/q?a=1%092&b=50%25"},
};

class RequestTargetWireTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RequestTargetWireTest, AddressArrivesEscaped) {
    const TargetCase& c = GetParam();
    RecordingServer server;
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url(c.path));

    PerformRequest(exchange, jar);

    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET " + c.target + " HTTP/1.1");
    EXPECT_EQ(exchange.urlThenBody, "ok");
}

INSTANTIATE_TEST_SUITE_P(Table, RequestTargetWireTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamsel::web
