// The timed fetch in two steps: started first, waited for later, with the caller's own work
// in between.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "RecordingServer.h"
#include "TestEventLoop.h"
#include "core/web/TimedFetch.h"
#include "support/Loopback.h"

namespace tamsel::web {
namespace {

using namespace std::chrono_literals;
using test::RecordingServer;
using test::Trickling;

class PendingFetchTest : public ::testing::Test {
  protected:
    test::TestEventLoop loop;
    CookieJar jar;
};

TEST_F(PendingFetchTest, TheRequestGoesOutBeforeTheWait) {
    RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content("1.2", "text/plain");
    });
    std::string url = server.Url("/Var.asp");
    FetchOptions options;
    options.timeoutSeconds = 5;
    PendingFetch fetch(url, options, jar);

    // Nothing waits yet, and the request is on the wire all the same.
    ASSERT_TRUE(test::WaitUntil([&] { return !server.Requests().empty(); }, 5s));
    EXPECT_EQ(server.Requests()[0].RequestLine(), "GET /Var.asp HTTP/1.1");
    EXPECT_EQ(fetch.Wait(loop), "1.2");
}

// A reply complete before the wait begins woke nobody: the wait returns it at once instead of
// waiting for a wake until the time-out.
TEST_F(PendingFetchTest, AReplyThatCameBeforeTheWaitIsReturned) {
    RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content("early", "text/plain");
    });
    std::string url = server.Url("/");
    FetchFailure failure{FailureKind::Other, "unset"};
    FetchOptions options;
    options.timeoutSeconds = 5;
    options.failure = &failure;
    PendingFetch fetch(url, options, jar);
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !server.Requests().empty() && jar.ActiveTransfers() == 0; }, 5s));
    std::this_thread::sleep_for(200ms);  // the worker marks its end just after the transfer's

    EXPECT_EQ(fetch.Wait(loop), "early");
    EXPECT_FALSE(failure.failed());
}

// The time-out counts from the start: work that took longer than it leaves nothing to wait for.
TEST_F(PendingFetchTest, TheTimeOutRunsFromTheStart) {
    test::SilentListener silent;
    std::string url = silent.Url() + "/";
    FetchOptions options;
    options.timeoutSeconds = 1;
    PendingFetch fetch(url, options, jar);
    std::this_thread::sleep_for(1100ms);

    EXPECT_EQ(fetch.Wait(loop), TimeoutMessage);
    EXPECT_EQ(loop.waitCalls, 0);
    // The abandoned worker aborts and ends by itself.
    EXPECT_TRUE(test::WaitUntil([&] { return jar.ActiveTransfers() == 0; }, 5s));
}

TEST_F(PendingFetchTest, AFetchNobodyWaitsForIsAbortedAndEnds) {
    RecordingServer server(Trickling());
    std::string url = server.Url("/slow");
    FetchOptions options;
    options.timeoutSeconds = 60;
    {
        PendingFetch fetch(url, options, jar);
        ASSERT_TRUE(test::WaitUntil(
            [&] { return jar.ActiveTransfers() == 1 && !server.Requests().empty(); }, 5s));
    }
    // Long before the 20 s the server would trickle for.
    EXPECT_TRUE(test::WaitUntil([&] { return jar.ActiveTransfers() == 0; }, 5s));
    EXPECT_TRUE(server.WaitForClosedConnections(1, 5s));
}

TEST_F(PendingFetchTest, ABlankAddressStartsNothing) {
    std::string url = "  ";
    FetchFailure failure{FailureKind::Other, "unset"};
    FetchOptions options;
    options.failure = &failure;
    PendingFetch fetch(url, options, jar);
    EXPECT_EQ(jar.ActiveTransfers(), 0);
    EXPECT_EQ(fetch.Wait(loop), "");
    EXPECT_FALSE(failure.failed());
}

}  // namespace
}  // namespace tamsel::web
