// A fetch made by the fetch helper against a recording server on loopback: it gives what a
// fetch in the process gives, the cookies go both ways, this process never loads libcurl for
// it, and a helper that is not wanted any more, cannot start or says nonsense costs nothing but
// a failure.
#include "core/web/FetchHelper.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingServer.h"
#include "TestEventLoop.h"
#include "core/web/CookieStore.h"
#include "core/web/TimedFetch.h"
#include "support/Loopback.h"

namespace tamsel::web {
namespace {

using namespace std::chrono_literals;
using test::RecordingServer;

const std::filesystem::path kHelper = TAMSEL_FETCH_HELPER;

bool CurlIsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("libcurl") != std::string::npos;
}

// The processes whose parent is this one.
int Children() {
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(") ") == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(line.rfind(") ") + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        count += parent == ::getpid() ? 1 : 0;
    }
    ::closedir(proc);
    return count;
}

std::string Line(std::string name, std::string value) {
    return "127.0.0.1\tFALSE\t/\tFALSE\t0\t" + std::move(name) + "\t" + std::move(value);
}

class FetchHelperTest : public ::testing::Test {
  protected:
    test::TestEventLoop loop;
    CookieJar jar;
};

// This test runs in a process of its own, which has made no request before.
TEST_F(FetchHelperTest, GivesWhatTheProcessWouldWithoutLoadingLibcurl) {
    RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "fresh=1; Path=/");
        response.headers.emplace("Set-Cookie", "changed=2; Path=/");
        response.headers.emplace("Set-Cookie", "gone=; Max-Age=0; Path=/");
        response.set_content("1.2\xA1\xFA\xA1\xF9\xA1\xFBKOhttp://q/", "text/plain");
    });
    jar.Store()->Add({Line("changed", "1"), Line("gone", "1"), Line("stays", "1")});
    std::string url = server.Url("/Var.asp");
    std::string headers;
    std::string received;
    FetchFailure failure{FailureKind::Other, "not yet"};
    FetchOptions options;
    options.timeoutSeconds = 10;
    options.helper = kHelper;
    options.responseHeaders = &headers;
    options.receivedCookies = &received;
    options.failure = &failure;

    EXPECT_EQ(TimedFetch(url, options, jar, loop), "1.2\xA1\xFA\xA1\xF9\xA1\xFBKOhttp://q/");
    EXPECT_FALSE(failure.failed()) << failure.detail;
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_NE(received.find("fresh=1"), std::string::npos) << received;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].head.find("Cookie: "), std::string::npos);
    EXPECT_NE(server.Requests()[0].head.find("gone=1"), std::string::npos);

    std::vector<std::string> cookies = jar.Cookies();
    std::sort(cookies.begin(), cookies.end());
    EXPECT_EQ(cookies, (std::vector<std::string>{Line("changed", "2"), Line("fresh", "1"),
                                                 Line("stays", "1")}));
    EXPECT_FALSE(CurlIsMapped()) << "the fetch loaded libcurl into this process";
    EXPECT_EQ(Children(), 0) << "the helper was left behind";

    // The next request, made here, loads libcurl and sends what the helper's request left.
    std::string again = server.Url("/again");
    EXPECT_EQ(TimedFetch(again, FetchOptions(), jar, loop),
              "1.2\xA1\xFA\xA1\xF9\xA1\xFBKOhttp://q/");
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string head = server.Requests()[1].head;
    for (const char* cookie : {"changed=2", "fresh=1", "stays=1"}) {
        EXPECT_NE(head.find(cookie), std::string::npos) << head;
    }
    EXPECT_EQ(head.find("gone"), std::string::npos) << head;
    EXPECT_TRUE(CurlIsMapped());
}

// A helper that is not wanted any more is killed at once: at the fetch's time-out, and when the
// program closes its cookie jar as it ends.
TEST_F(FetchHelperTest, UnwantedHelperIsKilled) {
    RecordingServer server(test::Trickling());
    for (const bool closeJar : {false, true}) {
        CookieJar own;
        std::string url = server.Url("/slow");
        FetchOptions options;
        options.timeoutSeconds = closeJar ? 30 : 1;
        options.helper = kHelper;
        PendingFetch fetch(url, options, own);
        ASSERT_TRUE(test::WaitUntil([&] { return Children() == 1; }, 5s));
        if (closeJar) {
            ASSERT_TRUE(own.Close(2s)) << "the helper's request did not end";
        } else {
            EXPECT_EQ(fetch.Wait(loop), TimeoutMessage);
        }
        EXPECT_TRUE(test::WaitUntil([] { return Children() == 0; }, 2s))
            << "the helper still runs, closeJar " << closeJar;
    }
}

TEST_F(FetchHelperTest, AHelperThatCannotStartOrAnswerIsAFailure) {
    RecordingServer server;
    struct Case {
        std::filesystem::path helper;
        std::string detail;
    };
    const Case cases[] = {
        {"/nonexistent/tamsel-fetch", "cannot start /nonexistent/tamsel-fetch"},
        {"/bin/true", "/bin/true ended without a whole reply"},
    };
    for (const Case& c : cases) {
        std::string url = server.Url("/Var.asp");
        FetchFailure failure;
        FetchOptions options;
        options.timeoutSeconds = 10;
        options.helper = c.helper;
        options.failure = &failure;
        EXPECT_EQ(TimedFetch(url, options, jar, loop), "");
        EXPECT_EQ(failure.kind, FailureKind::Other);
        EXPECT_TRUE(failure.detail.starts_with(c.detail)) << failure.detail;
    }
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace tamsel::web
