// The request engine against a recording server on loopback: the bytes on the wire, redirects,
// cookies, the proxy, long headers and the size limit of a reply.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "RecordingServer.h"
#include "WireHelpers.h"
#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"
#include "support/Loopback.h"

namespace tamsel::web {
namespace {

using test::CookieLineOf;
using test::Exchange;
using test::kAcceptLine;
using test::kAgentLine;
using test::kLanguageLine;
using test::RecordingServer;
using test::Replace;

// One row of the header-block table: method, extra header text, body and the caller's cookie text
// go into the exchange. The block the server receives must then equal expectedHeaders exactly.
struct WireCase {
    const char* name;
    std::string method;
    std::string extra;
    std::string body;
    std::string cookies;
    // After the request line; {host} and {url} stand for the server's address and the URL.
    std::string expectedHeaders;
};

// Test names and failure messages show the case by its name.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

// Each block is compared whole, so the order of lines matters. A default line yields to a caller
// line of the same name, which takes the caller's place after the agent. "Accept-Language:" from
// the caller drops the default Accept line too. The token RefererNo drops Referer and is not sent
// itself. Content-Length 12 is the length of a=1&b=%BF%EC: 6 characters plus 6. The cookie line
// always comes last.
const WireCase kWireCases[] = {
    {"Get", "GET", "", "", "",
     "Host: {host}\r\n" + kAgentLine + kAcceptLine + "Referer: {url}\r\n" + kLanguageLine},
    {"PostWithBody", "POST", "", "a=1&b=%BF%EC", "",
     "Host: {host}\r\n" + kAgentLine + kAcceptLine + "Referer: {url}\r\n" + kLanguageLine +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n"},
    // No Content-Type; the zero length is HTTP/1.1's own line, not one of the block.
    {"PostWithoutBody", "POST", "", "", "",
     "Host: {host}\r\n" + kAgentLine + kAcceptLine + "Referer: {url}\r\n" + kLanguageLine +
         "Content-Length: 0\r\n"},
    {"LanguageLineAlone", "GET", "Accept-Language: en-us\r\n", "", "",
     "Host: {host}\r\n" + kAgentLine + "Accept-Language: en-us\r\nReferer: {url}\r\n"},
    {"NoReferer", "GET", "RefererNo\r\n", "", "",
     "Host: {host}\r\n" + kAgentLine + kAcceptLine + kLanguageLine},
    {"OwnReferer", "GET", "Referer: http://origin.example/list\r\n", "", "",
     "Host: {host}\r\n" + kAgentLine + "Referer: http://origin.example/list\r\n" + kAcceptLine +
         kLanguageLine},
    {"OwnUserAgent", "GET", "User-Agent: TestAgent/2.0\r\n", "", "",
     "Host: {host}\r\nUser-Agent: TestAgent/2.0\r\n" + kAcceptLine + "Referer: {url}\r\n" +
         kLanguageLine},
    // The agent comes from the first "User-Agent:" anywhere; the caller's line goes out too.
    {"AgentFromAnotherHeader", "GET", "X-User-Agent: foo\r\n", "", "",
     "Host: {host}\r\nUser-Agent: foo\r\nX-User-Agent: foo\r\n" + kAcceptLine +
         "Referer: {url}\r\n" + kLanguageLine},
    // A User-Agent line of the caller's own is the only one.
    {"OwnUserAgentAfterAnotherMention", "GET", "X-User-Agent: foo\r\nUser-Agent: bar\r\n", "", "",
     "Host: {host}\r\nX-User-Agent: foo\r\nUser-Agent: bar\r\n" + kAcceptLine +
         "Referer: {url}\r\n" + kLanguageLine},
    {"Cookies", "GET", "", "", "a=1; b=2",
     "Host: {host}\r\n" + kAgentLine + kAcceptLine + "Referer: {url}\r\n" + kLanguageLine +
         "Cookie: a=1; b=2\r\n"},
    {"PostWithBodyAndCookies", "POST", "X-Trace: 7\r\n", "k=v", "a=1",
     "Host: {host}\r\n" + kAgentLine + "X-Trace: 7\r\n" + kAcceptLine + "Referer: {url}\r\n" +
         kLanguageLine +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"
         "Cookie: a=1\r\n"},
};

// Each row of kWireCases runs as its own test, named by the row's name.
class WireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireTest, SendsExactlyTheHeaderBlock) {
    const WireCase& c = GetParam();
    RecordingServer server;
    CookieJar jar;
    const std::string url = server.Url("/track?id=1");
    HttpExchange exchange = Exchange(url, c.method);
    exchange.extraHeaders = c.extra;
    exchange.requestBody = c.body;
    exchange.cookiesThenHeaders = c.cookies;

    PerformRequest(exchange, jar);

    // ASSERT so that Requests()[0] never indexes an empty list.
    ASSERT_EQ(server.Requests().size(), 1u);
    const test::RecordedRequest request = server.Requests()[0];
    EXPECT_EQ(request.RequestLine(), c.method + " /track?id=1 HTTP/1.1");
    // The placeholders are filled in at run time because the server's port is only known once it
    // starts.
    EXPECT_EQ(request.HeaderBlock(),
              Replace(Replace(c.expectedHeaders, "{host}", server.HostAndPort()), "{url}", url));
    EXPECT_EQ(request.body, c.body);
    // With no handler of its own the server answers ok, so this checks that the reply body has
    // replaced the URL in urlThenBody.
    EXPECT_EQ(exchange.urlThenBody, "ok");
}

INSTANTIATE_TEST_SUITE_P(Table, WireTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the exchange, urlThenBody holds the body, methodThenCookies the cookie text, and
// cookiesThenHeaders the header text from the status line through the blank line. Extra headers,
// request body and the redirect flag are left as given. Worked case: "sid=42; path=/" and
// "lang=cn" give "sid=42;;", because the second cookie, which has no semicolon of its own, adds
// only the separator.
TEST(PerformRequestTest, RewritesTheRecordWithBodyCookiesAndHeaders) {
    RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "sid=42; path=/");
        response.set_header("Set-Cookie", "lang=cn");
        response.set_content("reply body", "text/plain");
    });
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url("/set"));
    exchange.proxy = "";
    exchange.extraHeaders = "X-Kept: 1\r\n";
    exchange.requestBody = "kept";

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "reply body");
    EXPECT_EQ(exchange.methodThenCookies, "sid=42;;");
    const std::string& headers = exchange.cookiesThenHeaders;
    // rfind with position 0 can only match at the start, so comparing with 0 tests for a prefix.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
    EXPECT_NE(headers.find("\r\nSet-Cookie: sid=42; path=/\r\nSet-Cookie: lang=cn\r\n"),
              std::string::npos);
    EXPECT_TRUE(headers.ends_with("\r\n\r\n")) << headers;
    EXPECT_EQ(exchange.extraHeaders, "X-Kept: 1\r\n");
    EXPECT_EQ(exchange.requestBody, "kept");
    EXPECT_EQ(exchange.followRedirects, std::string(kTrue));
}

// /from answers a redirect to /to with the body moved, and any other path answers arrived. The
// body thus tells whether the redirect was followed.
httplib::Server::Handler Redirecting() {
    return [](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/from") {
            response.set_redirect("/to");
            response.set_content("moved", "text/plain");
        } else {
            response.set_content("arrived", "text/plain");
        }
    };
}

// When the redirect is followed, only the last reply is reported: the body arrived and a 200
// status line. The server saw a second request, for /to.
TEST(PerformRequestTest, FollowsRedirectsWhenAllowed) {
    RecordingServer server(Redirecting());
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url("/from"));

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "arrived");
    EXPECT_EQ(exchange.cookiesThenHeaders.rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].RequestLine(), "GET /to HTTP/1.1");
}

// With kFalse the 302 itself is the result: its own body, status line and Location header, and no
// second request.
TEST(PerformRequestTest, RefusesRedirectsWhenForbidden) {
    RecordingServer server(Redirecting());
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url("/from"));
    exchange.followRedirects = std::string(kFalse);

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "moved");
    EXPECT_EQ(exchange.cookiesThenHeaders.rfind("HTTP/1.1 302", 0), 0u);
    EXPECT_NE(exchange.cookiesThenHeaders.find("Location: /to\r\n"), std::string::npos);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Cookies a reply sets go into the jar and are sent on later requests to the same host. The first
// request has no Cookie line and the second carries Cookie: sid=42. The stored line names the host
// 127.0.0.1.
TEST(PerformRequestTest, StoreKeepsCookiesForLaterRequests) {
    RecordingServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/login") {
            response.set_header("Set-Cookie", "sid=42; path=/");
        }
        response.set_content("ok", "text/plain");
    });
    CookieJar jar;
    HttpExchange login = Exchange(server.Url("/login"));
    PerformRequest(login, jar);
    HttpExchange later = Exchange(server.Url("/list"));
    PerformRequest(later, jar);

    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(CookieLineOf(server.Requests()[0]), "");
    EXPECT_EQ(CookieLineOf(server.Requests()[1]), "Cookie: sid=42");
    ASSERT_EQ(jar.Cookies().size(), 1u);
    EXPECT_NE(jar.Cookies()[0].find("127.0.0.1"), std::string::npos);
}

// Cookie text of the caller's own replaces, for that one request, what the jar would send: /own
// goes out with mine=1 alone although sid=42 is stored. What /own sets is still reported in
// methodThenCookies and stored, so /later sends both sid and fresh.
TEST(PerformRequestTest, OwnCookieTextIsSentAloneAndWhatTheReplySetsIsStored) {
    RecordingServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/login") {
            response.set_header("Set-Cookie", "sid=42; path=/");
        } else if (request.path == "/own") {
            response.set_header("Set-Cookie", "fresh=9; path=/");
        }
        response.set_content("ok", "text/plain");
    });
    CookieJar jar;
    HttpExchange login = Exchange(server.Url("/login"));
    PerformRequest(login, jar);
    HttpExchange own = Exchange(server.Url("/own"));
    own.cookiesThenHeaders = "mine=1";
    PerformRequest(own, jar);
    HttpExchange later = Exchange(server.Url("/later"));
    PerformRequest(later, jar);

    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(CookieLineOf(server.Requests()[1]), "Cookie: mine=1");
    EXPECT_EQ(own.methodThenCookies, "fresh=9;");
    const std::string laterCookies = CookieLineOf(server.Requests()[2]);
    EXPECT_NE(laterCookies.find("sid=42"), std::string::npos) << laterCookies;
    EXPECT_NE(laterCookies.find("fresh=9"), std::string::npos) << laterCookies;
}

TEST(PerformRequestTest, CookiesAreKeptPerHost) {
    RecordingServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/login") {
            response.set_header("Set-Cookie", "sid=42; path=/");
        }
        response.set_content("ok", "text/plain");
    });
    CookieJar jar;
    HttpExchange login = Exchange(server.Url("/login"));
    PerformRequest(login, jar);
    // The same server under another loopback name is another host to the cookie rules.
    HttpExchange other = Exchange("http://localhost:" + std::to_string(server.port()) + "/x");
    PerformRequest(other, jar);

    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(CookieLineOf(server.Requests()[1]), "");
}

// Forty filler lines, each "X-Filler-1nn: " plus 100 bytes plus CRLF, make 40 × 116 = 4640 bytes,
// past the 4500 checked below. Every line, the final blank line and both cookies must survive in
// full.
TEST(PerformRequestTest, LongResponseHeadersComeBackWholeWithTheirCookies) {
    const std::string filler(100, 'f');
    RecordingServer server([&](const httplib::Request&, httplib::Response& response) {
        for (int i = 0; i < 40; ++i) {
            response.set_header("X-Filler-" + std::to_string(100 + i), filler);
        }
        response.set_header("Set-Cookie", "a=1; path=/");
        response.set_header("Set-Cookie", "b=2; path=/");
        response.set_content("ok", "text/plain");
    });
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url("/"));

    PerformRequest(exchange, jar);

    const std::string& headers = exchange.cookiesThenHeaders;
    EXPECT_GT(headers.size(), 4500u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(headers.find("\r\nX-Filler-" + std::to_string(100 + i) + ": " + filler + "\r\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(headers.ends_with("\r\n\r\n"));
    // Both cookies have attributes, so each adds its name=value and one semicolon.
    EXPECT_EQ(exchange.methodThenCookies, "a=1;b=2;");
}

// With a proxy set for an http address, the request goes to the proxy with the whole URL in the
// request line. A Proxy-Connection line follows the agent, and the target gets no connection.
TEST(PerformRequestTest, ProxyReceivesTheAbsoluteFormRequest) {
    RecordingServer target;
    RecordingServer proxy([](const httplib::Request&, httplib::Response& response) {
        response.set_content("from the proxy", "text/plain");
    });
    CookieJar jar;
    HttpExchange exchange = Exchange(target.Url("/via?x=1"));
    exchange.proxy = proxy.HostAndPort();

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "from the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].RequestLine(), "GET " + target.Url("/via?x=1") + " HTTP/1.1");
    EXPECT_EQ(proxy.Requests()[0].HeaderBlock(),
              "Host: " + target.HostAndPort() + "\r\n" + kAgentLine +
                  "Proxy-Connection: Keep-Alive\r\n" + kAcceptLine +
                  "Referer: " + target.Url("/via?x=1") + "\r\n" + kLanguageLine);
    EXPECT_TRUE(target.Connections().empty());
}

// Nothing listens on the port, so no reply arrives. All three output slots are cleared, including
// the caller's cookie text, and followRedirects is left alone. The failure is Other, with a reason
// that is not empty.
TEST(PerformRequestTest, RefusedConnectionGivesEmptyResults) {
    CookieJar jar;
    HttpExchange exchange =
        Exchange("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/");
    exchange.cookiesThenHeaders = "sid=1";

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "");
    EXPECT_EQ(exchange.cookiesThenHeaders, "");  // no reply, no header text
    EXPECT_EQ(exchange.methodThenCookies, "");
    EXPECT_EQ(exchange.followRedirects, std::string(kTrue));
    EXPECT_EQ(exchange.failure.kind, FailureKind::Other);
    EXPECT_NE(exchange.failure.detail, "");  // libcurl's reason
}

// A method other than GET and POST, here PUT, fails before any connection is made, and the detail
// names the method.
TEST(PerformRequestTest, OtherMethodsSendNothing) {
    RecordingServer server;
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url("/"), "PUT");

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody, "");
    EXPECT_EQ(exchange.cookiesThenHeaders, "");
    EXPECT_EQ(exchange.failure.kind, FailureKind::Other);
    EXPECT_EQ(exchange.failure.detail, "unsupported method PUT");
    EXPECT_TRUE(server.Connections().empty());
}

// size is the body length the server streams, announceLength chooses whether a Content-Length is
// sent up front, and kept says whether the body should come back.
struct SizeCase {
    const char* name;
    std::size_t size;
    bool announceLength;
    bool kept;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplySizeTest : public ::testing::TestWithParam<SizeCase> {};

// A body of exactly kMaxReplyBytes is kept. One byte more drops the body whole and marks it
// TooLarge, whether the excess shows only while streaming or already in the announced length. The
// header text comes back in every case.
TEST_P(ReplySizeTest, BodiesOverTheLimitAreAbandoned) {
    const SizeCase& c = GetParam();
    RecordingServer server(test::StreamedBody(c.size, c.announceLength));
    CookieJar jar;
    HttpExchange exchange = Exchange(server.Url("/big"));

    PerformRequest(exchange, jar);

    EXPECT_EQ(exchange.urlThenBody.size(), c.kept ? c.size : 0u);
    EXPECT_EQ(exchange.cookiesThenHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(exchange.failure.kind, c.kept ? FailureKind::None : FailureKind::TooLarge)
        << exchange.failure.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplySizeTest,
    ::testing::Values(SizeCase{"StreamedAtTheLimit", kMaxReplyBytes, false, true},
                      SizeCase{"StreamedOverTheLimit", kMaxReplyBytes + 1, false, false},
                      SizeCase{"AnnouncedOverTheLimit", kMaxReplyBytes + 1, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply that breaks off before its end is incomplete, whatever libcurl calls it; a whole one
// that the server closes after is not.
TEST(PerformRequestTest, AReplyCutOffIsIncomplete) {
    const struct {
        const char* what;
        RecordingServer::Handler handler;
        FailureKind kind;
    } cases[] = {
        {"length announced, fewer bytes sent", test::CutBody(5000, 1200, false),
         FailureKind::Incomplete},
        {"length announced, nothing sent", test::CutBody(5000, 0, false), FailureKind::Incomplete},
        {"chunked, no last chunk", test::CutBody(0, 1200, true), FailureKind::Incomplete},
        {"length announced and all sent", test::CutBody(1200, 1200, false), FailureKind::None},
    };
    // Each case gets a fresh server and jar, so one cut connection cannot affect the next.
    // SCOPED_TRACE labels failures with the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingServer server(c.handler);
        CookieJar jar;
        HttpExchange exchange = Exchange(server.Url("/cut"));

        PerformRequest(exchange, jar);

        EXPECT_EQ(exchange.failure.kind, c.kind) << exchange.failure.detail;
        // The detail is empty exactly when there is no failure.
        EXPECT_EQ(exchange.failure.detail.empty(), c.kind == FailureKind::None);
        // A cut-off reply leaves no partial body: urlThenBody is empty, not the part that arrived.
        EXPECT_EQ(exchange.urlThenBody.size(), c.kind == FailureKind::None ? 1200u : 0u);
    }
}

}  // namespace
}  // namespace tamsel::web
