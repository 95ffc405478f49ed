// The timed fetch: its worker, its time-out, the caller's events during the wait, the
// conversions and the out-parameters, against recording servers on loopback.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "RecordingServer.h"
#include "TestEventLoop.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"
#include "core/web/TimedFetch.h"
#include "support/Gbk.h"
#include "support/Loopback.h"

namespace tamsel::web {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::RecordingServer;
using test::Trickling;

// Builds a handler that sleeps for `delay` on the server's thread and then replies with `body` as
// text/plain. The delay is what keeps TimedFetch waiting long enough for events posted to the
// caller's loop to run during the fetch.
httplib::Server::Handler Answer(std::string body, std::chrono::milliseconds delay = 0ms) {
    return [body, delay](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(delay);
        response.set_content(body, "text/plain");
    };
}

// Each test gets a fresh TestEventLoop, so waitCalls and processCalls start at zero and no posted
// event carries over from an earlier test.
class TimedFetchTest : public ::testing::Test {
  protected:
    test::TestEventLoop loop;
};

// The server sends two Set-Cookie lines. The test expects three things: a well-formed URL comes
// back unchanged, the raw response head is written out starting with its status line, and the
// received cookies are joined into exactly "sid=42;;".
TEST_F(TimedFetchTest, ReturnsTheBodyAndWritesTheAskedOutputs) {
    RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "sid=42; path=/");
        response.set_header("Set-Cookie", "lang=cn");
        response.set_content("body", "text/plain");
    });
    CookieJar jar;
    std::string url = server.Url("/q");
    // The "unset" values show that the out-parameters are replaced, not appended to. With
    // appending, the head would start with "unset" and the status-line check below would fail.
    std::string headers = "unset";
    std::string cookies = "unset";
    FetchOptions options;
    options.timeoutSeconds = 10;
    options.responseHeaders = &headers;
    options.receivedCookies = &cookies;

    EXPECT_EQ(TimedFetch(url, options, jar, loop), "body");

    EXPECT_EQ(url, server.Url("/q"));
    // rfind with a start position of 0 can only match at index 0, so this checks that the head
    // begins with the status line rather than merely containing it.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(headers.find("Set-Cookie: lang=cn\r\n"), std::string::npos);
    EXPECT_EQ(cookies, "sid=42;;");
}

// The proxy answers in place of the target, so the target server gets no request. The proxy
// receives the whole URL in its request line, which is what the RequestLine check below expects.
TEST_F(TimedFetchTest, OptionsReachTheWire) {
    RecordingServer target;
    RecordingServer proxy(Answer("proxied"));
    CookieJar jar;
    std::string url = target.Url("/form");
    FetchOptions options;
    options.method = Method::Post;
    options.proxy = proxy.HostAndPort();
    // "RefererNo" has no colon. The check below that the head holds no "Referer" at all shows it
    // is not sent as given, while "X-Extra: 1" passes through unchanged.
    options.extraHeaders = "RefererNo\r\nX-Extra: 1\r\n";
    options.requestBody = "k=v";
    options.cookies = "c=3";
    options.timeoutSeconds = 10;

    EXPECT_EQ(TimedFetch(url, options, jar, loop), "proxied");

    ASSERT_EQ(proxy.Requests().size(), 1u);
    const test::RecordedRequest request = proxy.Requests()[0];
    EXPECT_EQ(request.RequestLine(), "POST " + url + " HTTP/1.1");
    EXPECT_NE(request.head.find("\r\nX-Extra: 1\r\n"), std::string::npos);
    EXPECT_EQ(request.head.find("Referer"), std::string::npos);
    // Content-Length and Cookie must be adjacent and in this order. Emitting the headers in a
    // different order fails this check even though the request would still be valid.
    EXPECT_NE(request.head.find("\r\nContent-Length: 3\r\nCookie: c=3\r\n"), std::string::npos);
    EXPECT_EQ(request.body, "k=v");
}

// Both calls share the same options; only followRedirects changes between them. Getting "moved"
// back shows that, when redirects are not followed, the redirect reply's own body is returned.
TEST_F(TimedFetchTest, RedirectsFollowedUnlessForbidden) {
    RecordingServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/from") {
            response.set_redirect("/to");
            response.set_content("moved", "text/plain");
        } else {
            response.set_content("arrived", "text/plain");
        }
    });
    CookieJar jar;
    std::string url = server.Url("/from");
    FetchOptions options;
    options.timeoutSeconds = 10;
    EXPECT_EQ(TimedFetch(url, options, jar, loop), "arrived");
    options.followRedirects = false;
    EXPECT_EQ(TimedFetch(url, options, jar, loop), "moved");
}

// Trickling keeps sending, so the transfer never completes on its own. With timeoutSeconds 1,
// TimedFetch must return TimeoutMessage and leave both out-parameters as "unset".
TEST_F(TimedFetchTest, TimeoutWhileTheServerStillSends) {
    RecordingServer server(Trickling());
    CookieJar jar;
    std::string url = server.Url("/slow");
    std::string headers = "unset";
    std::string cookies = "unset";
    FetchOptions options;
    options.timeoutSeconds = 1;
    options.conversion = Conversion::Utf8ToGbk;
    options.responseHeaders = &headers;
    options.receivedCookies = &cookies;

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(TimedFetch(url, options, jar, loop), TimeoutMessage);
    EXPECT_GE(Clock::now() - start, 1s);  // measured from the start, not cut short
    EXPECT_EQ(headers, "unset");
    EXPECT_EQ(cookies, "unset");

    // The abandoned worker aborts its transfer and ends by itself.
    EXPECT_TRUE(test::WaitUntil([&] { return jar.ActiveTransfers() == 0; }, 1s));
    // The server must see the connection closed within a second. This shows the worker that the
    // time-out abandoned really drops its connection instead of reading on.
    EXPECT_TRUE(server.WaitForClosedConnections(1, 1s));
}

// PerformRequest runs directly on a thread here, without TimedFetch and its time-out, so only
// jar.Close can end the transfer.
TEST_F(TimedFetchTest, ClosingTheJarAbortsRunningTransfers) {
    RecordingServer server(Trickling());
    CookieJar jar;
    HttpExchange exchange;
    exchange.urlThenBody = server.Url("/slow");
    exchange.methodThenCookies = "GET";
    std::thread worker([&] { PerformRequest(exchange, jar); });  // no abort flag of its own
    // Running means on the wire: a transfer counts as soon as it begins, which in a fresh
    // process is before libcurl has even been loaded.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return jar.ActiveTransfers() == 1 && !server.Requests().empty(); }, 5s));

    // Close must report success within 10 s. join follows so that the worker has fully returned
    // before its exchange record is inspected.
    EXPECT_TRUE(jar.Close(10s));
    worker.join();

    EXPECT_EQ(jar.ActiveTransfers(), 0);
    // After the abort, urlThenBody is empty: the field that carried the URL in is where the body
    // comes out, and an aborted transfer leaves nothing there.
    EXPECT_EQ(exchange.urlThenBody, "");
    EXPECT_TRUE(server.WaitForClosedConnections(1, 10s));
}

// A zero time-out yields TimeoutMessage even though a live server would answer, so this case does
// not depend on how quickly the reply arrives.
TEST_F(TimedFetchTest, ZeroTimeoutAlwaysTimesOut) {
    RecordingServer server;
    CookieJar jar;
    std::string url = server.Url("/");
    FetchOptions options;
    options.timeoutSeconds = 0;
    EXPECT_EQ(TimedFetch(url, options, jar, loop), TimeoutMessage);
}

// UnusedLoopbackPort gives a port nothing listens on, so the connection is refused. Unlike the
// time-out case, the out-parameters are cleared to empty here rather than left as "unset".
TEST_F(TimedFetchTest, RefusedConnectionGivesEmptyBodyAndHeaders) {
    CookieJar jar;
    std::string url = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/";
    std::string headers = "unset";
    std::string cookies = "unset";
    FetchOptions options;
    options.timeoutSeconds = 10;
    options.responseHeaders = &headers;
    options.receivedCookies = &cookies;

    EXPECT_EQ(TimedFetch(url, options, jar, loop), "");
    EXPECT_EQ(headers, "");
    EXPECT_EQ(cookies, "");
}

// One FetchFailure is reused across every call, so each call must overwrite both kind and detail.
// The end of the test checks this by planting a stale value first.
TEST_F(TimedFetchTest, FailureSaysWhyNothingWasFetched) {
    CookieJar jar;
    const std::string port = std::to_string(test::UnusedLoopbackPort());
    FetchFailure failure;
    FetchOptions options;
    options.timeoutSeconds = 10;
    options.failure = &failure;

    std::string refused = "http://127.0.0.1:" + port + "/query";
    EXPECT_EQ(TimedFetch(refused, options, jar, loop), "");
    EXPECT_EQ(failure.kind, FailureKind::Other);
    // libcurl names the port
    EXPECT_NE(failure.detail.find(port), std::string::npos) << failure.detail;

    // The space inside the host makes the address unusable; the detail must then contain
    // "malformed address".
    std::string malformed = "http://no host/x";
    EXPECT_EQ(TimedFetch(malformed, options, jar, loop), "");
    EXPECT_EQ(failure.kind, FailureKind::Other);
    EXPECT_NE(failure.detail.find("malformed address"), std::string::npos) << failure.detail;

    // A reply cut off and one over the limit: the worker's verdict reaches the caller.
    RecordingServer cut(test::CutBody(1000, 400, false));
    std::string cutUrl = cut.Url("/");
    EXPECT_EQ(TimedFetch(cutUrl, options, jar, loop), "");
    EXPECT_EQ(failure.kind, FailureKind::Incomplete) << failure.detail;
    // StreamedBody sends one byte more than kMaxReplyBytes. The worker therefore stops with
    // TooLarge, and the caller gets an empty body.
    RecordingServer large(test::StreamedBody(kMaxReplyBytes + 1, true));
    std::string largeUrl = large.Url("/");
    EXPECT_EQ(TimedFetch(largeUrl, options, jar, loop), "");
    EXPECT_EQ(failure.kind, FailureKind::TooLarge) << failure.detail;

    // A reply, even an empty one, and a time-out are no failures: the stale one goes.
    RecordingServer server(Answer(""));
    std::string url = server.Url("/");
    EXPECT_EQ(TimedFetch(url, options, jar, loop), "");
    EXPECT_FALSE(failure.failed());
    EXPECT_EQ(failure.detail, "");
    // A stale failure is planted, then a zero time-out follows. TimeoutMessage with failed() false
    // and an empty detail shows that a time-out resets the record.
    failure = {FailureKind::Other, "stale"};
    options.timeoutSeconds = 0;
    EXPECT_EQ(TimedFetch(url, options, jar, loop), TimeoutMessage);
    EXPECT_FALSE(failure.failed());
    EXPECT_EQ(failure.detail, "");
}

// For each blank URL, TimedFetch returns an empty body and leaves the URL string as given. Both
// loop counters staying at zero shows it returns before waiting on or pumping the loop.
TEST_F(TimedFetchTest, BlankUrlStartsNoWorker) {
    CookieJar jar;
    for (std::string url : {std::string(), std::string("   "), test::G("　 　")}) {
        const std::string given = url;
        EXPECT_EQ(TimedFetch(url, FetchOptions{}, jar, loop), "");
        EXPECT_EQ(url, given);
    }
    EXPECT_EQ(loop.waitCalls, 0);
    EXPECT_EQ(loop.processCalls, 0);
}

TEST_F(TimedFetchTest, UrlWithoutSchemeIsRewrittenInPlace) {
    RecordingServer server;
    CookieJar jar;
    std::string url = server.HostAndPort() + "/track?id=1";
    FetchOptions options;
    options.timeoutSeconds = 10;

    // The default RecordingServer handler replies "ok", which is what this expectation relies on.
    EXPECT_EQ(TimedFetch(url, options, jar, loop), "ok");

    EXPECT_EQ(url, "http://" + server.HostAndPort() + "/track?id=1");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /track?id=1 HTTP/1.1");
}

// One row: the bytes the server sends, the conversion applied, and the bytes TimedFetch must
// return.
struct ConversionCase {
    const char* name;
    std::string body;
    Conversion conversion;
    std::string expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

// The ZeroByte rows show that both real conversions stop at the first zero byte, so "ab\0cd"
// becomes "ab". Conversion::None keeps all five bytes, zero included.
const ConversionCase kConversionCases[] = {
    {"Utf8", "\xE5\xBF\xAB\xE9\x80\x92", Conversion::Utf8ToGbk, "\xBF\xEC\xB5\xDD"},
    {"Utf8Unconverted", "\xE5\xBF\xAB\xE9\x80\x92", Conversion::None, "\xE5\xBF\xAB\xE9\x80\x92"},
    {"Big5", "\xA7\xD6\xBB\xBC", Conversion::Big5ToSimplified, "\xBF\xEC\xB5\xDD"},
    {"ZeroByteCutByUtf8", std::string("ab\0cd", 5), Conversion::Utf8ToGbk, "ab"},
    {"ZeroByteCutByBig5", std::string("ab\0cd", 5), Conversion::Big5ToSimplified, "ab"},
    {"ZeroByteKeptUnconverted", std::string("ab\0cd", 5), Conversion::None,
     std::string("ab\0cd", 5)},
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsTheBody) {
    const ConversionCase& c = GetParam();
    RecordingServer server(Answer(c.body));
    CookieJar jar;
    // ConversionTest does not derive from TimedFetchTest, so it creates its own loop.
    test::TestEventLoop loop;
    std::string url = server.Url("/");
    FetchOptions options;
    options.timeoutSeconds = 10;
    options.conversion = c.conversion;

    const std::string body = TimedFetch(url, options, jar, loop);

    // The bodies are raw non-ASCII bytes and may hold a zero byte. Comparing them as hex keeps a
    // mismatch readable in the failure message.
    EXPECT_EQ(test::Hex(body), test::Hex(c.expected));
}

// The name lambda gives each instance its row's name, so a row name must be a valid test name.
INSTANTIATE_TEST_SUITE_P(Table, ConversionTest, ::testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A ticker thread posts an event about every 10 ms while the server holds its reply for 400 ms.
// pumped counts the events that ran; elsewhere counts those that ran on a thread other than the
// caller's.
TEST_F(TimedFetchTest, EventsKeepRunningDuringTheWait) {
    RecordingServer server(Answer("late", 400ms));
    CookieJar jar;
    std::string url = server.Url("/");
    FetchOptions options;
    options.timeoutSeconds = 10;
    const std::thread::id caller = std::this_thread::get_id();
    int pumped = 0;
    int elsewhere = 0;
    std::atomic<bool> ticking = true;
    std::thread ticker([&] {
        while (ticking) {
            loop.Post([&] {
                ++pumped;
                elsewhere += std::this_thread::get_id() == caller ? 0 : 1;
            });
            std::this_thread::sleep_for(10ms);
        }
    });

    // TimedFetch blocks this thread, yet pumped grows. Events posted during the wait therefore run
    // on the calling thread, and elsewhere stays at zero.
    const std::string body = TimedFetch(url, options, jar, loop);
    // The ticker's events capture locals by reference, so it is stopped and joined before the
    // checks and before those locals go out of scope.
    ticking = false;
    ticker.join();

    EXPECT_EQ(body, "late");
    EXPECT_GE(pumped, 5);  // about 40 ticks fall into the 400 ms wait
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(TimedFetchTest, FetchStartedByAnEventDuringAWaitLetsTheOuterOneFinish) {
    // The outer reply comes first, while the inner fetch waits on the same loop: the outer
    // worker's wake must not be lost, or the outer fetch would run into its time-out.
    RecordingServer outerServer(Answer("outer", 150ms));
    // The inner reply comes 600 ms after its request and the outer one after 150 ms. The outer
    // reply therefore arrives while the inner fetch is still waiting.
    RecordingServer innerServer(Answer("inner", 600ms));
    CookieJar jar;
    std::string outerUrl = outerServer.Url("/");
    std::string innerUrl = innerServer.Url("/");
    std::string inner;
    FetchOptions options;
    options.timeoutSeconds = 5;
    // Posted before the outer call, so the inner fetch starts from an event run during the outer
    // fetch's wait and waits on the same loop nested inside it.
    loop.Post([&] { inner = TimedFetch(innerUrl, options, jar, loop); });

    const std::string outer = TimedFetch(outerUrl, options, jar, loop);

    EXPECT_EQ(outer, "outer");
    EXPECT_EQ(inner, "inner");
}

// EXPECT_EXIT runs the block in a child process, and the threadsafe style re-executes the test
// program for it, because the block starts a worker thread. Only exit code 0 passes.
TEST(TimedFetchExitTest, ProcessEndsCleanlyWhileAWorkerStillWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The program ends from an event handled during a fetch (the exit confirmation):
            // exit() runs the exit handlers without unwinding, while the worker still waits
            // inside its transfer.
            CookieJar jar;
            test::TestEventLoop loop;
            // Connections complete in the kernel and nothing answers: the request waits.
            test::SilentListener silent;
            std::string url = silent.Url() + "/";
            FetchOptions options;
            options.timeoutSeconds = 30;
            loop.Post([&] {
                // The event waits until the worker's transfer is counted as running, then exits.
                // It exits with 0 only if the transfer is still running; 3 means it was not
                // running, and 4, after the fetch, means TimedFetch returned first.
                test::WaitUntil([&] { return jar.ActiveTransfers() == 1; }, 5s);
                std::exit(jar.ActiveTransfers() == 1 ? 0 : 3);
            });
            (void)TimedFetch(url, options, jar, loop);
            std::exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tamsel::web
