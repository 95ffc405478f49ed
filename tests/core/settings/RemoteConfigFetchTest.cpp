// Fetching the remote configuration over real HTTP on loopback: from the demo vendor service
// program, and from a recording server to see the request on the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../web/RecordingServer.h"
#include "../web/TestEventLoop.h"
#include "core/settings/RemoteConfig.h"
#include "support/Gbk.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::settings {
namespace {

using test::TempDir;
using test::VendorServiceProcess;

const std::string kSep(kItemSeparator);

class RemoteConfigFetchTest : public testing::Test {
  protected:
    RemoteConfig Fetch(const std::string& vendor, int boundSeconds = kRemoteConfigBoundSeconds) {
        return FetchRemoteConfig(vendor, cookies, loop, boundSeconds);
    }
    web::CookieJar cookies;
    test::TestEventLoop loop;
};

TEST_F(RemoteConfigFetchTest, ServiceAnswersItsVersionAndItsQueryBase) {
    VendorServiceProcess service;
    EXPECT_EQ(Fetch(service.Url()),
              (RemoteConfig{
                  "1.2", "http://127.0.0.1:" + std::to_string(service.Port()) + "/query?type="}));
}

TEST_F(RemoteConfigFetchTest, ServiceAnswersTheLatestVersionItIsGiven) {
    VendorServiceProcess service({"--latest", "1.3"});
    const RemoteConfig config = Fetch(service.Url());
    ASSERT_EQ(config.size(), 2u);
    EXPECT_EQ(config[0], "1.3");
}

struct BodyCase {
    const char* what;
    std::string body;
    std::size_t items;
};

class ServedBodyTest : public RemoteConfigFetchTest,
                       public testing::WithParamInterface<BodyCase> {};

// The body file is served as it is; the split decides.
TEST_P(ServedBodyTest, SplitsWhatTheServiceServes) {
    TempDir dir;
    TempDir::WriteFile(dir / "Var.asp", GetParam().body);
    VendorServiceProcess service({"--var-body", (dir / "Var.asp").string()});
    EXPECT_EQ(Fetch(service.Url()).size(), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ServedBodyTest,
    testing::Values(BodyCase{"OneItem", "1.2", 1}, BodyCase{"TwoItems", "1.2" + kSep + "q", 2},
                    BodyCase{"ThreeItems", "1.2" + kSep + "q" + kSep + "x", 3},
                    BodyCase{"TrailingLineBreak", "1.2\r\n" + kSep + "q\r\n", 2},
                    BodyCase{"Empty", "", 0},
                    BodyCase{"Garbage", std::string("\x89PNG\0\0", 6) + kSep, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// A plain GET asking for everything, fresh, bounded by kRemoteConfigBoundSeconds: a reply that
// comes later than a short bound would allow (see SilentServerEndsAtTheBound) is still taken,
// its bytes as they came (GBK stays GBK).
TEST_F(RemoteConfigFetchTest, PlainGetAskingForAFreshCopy) {
    const std::string query = test::G("查询");
    test::RecordingServer server([&query](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        response.set_content("1.2" + kSep + query, "text/plain");
    });
    EXPECT_EQ(RemoteConfigFetchOptions().timeoutSeconds, kRemoteConfigBoundSeconds);
    EXPECT_EQ(Fetch(server.Url("")), (RemoteConfig{"1.2", query}));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "GET /Var.asp HTTP/1.1");
    const std::string headers = requests[0].HeaderBlock();
    EXPECT_NE(headers.find("\r\nAccept: */*\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Cache-Control: no-cache\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Pragma: no-cache\r\n"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Referer"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("image/gif"), std::string::npos) << headers;
}

// The status code is not looked at: an error page with two items is a configuration.
TEST_F(RemoteConfigFetchTest, StatusIsNotExamined) {
    test::RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("1.2" + kSep + "q", "text/plain");
    });
    EXPECT_EQ(Fetch(server.Url("")), (RemoteConfig{"1.2", "q"}));
}

TEST_F(RemoteConfigFetchTest, UnreachableServerGivesNothingUsable) {
    EXPECT_FALSE(IsUsable(Fetch("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()))));
}

// A server that accepts and never answers: the fetch ends at its bound with the time-out
// text, which is no configuration. (The program's own bound, 15 s, runs in the start-up test.)
TEST_F(RemoteConfigFetchTest, SilentServerEndsAtTheBound) {
    test::SilentListener silent;
    const RemoteConfig config = Fetch(silent.Url(), 1);
    EXPECT_FALSE(IsUsable(config));
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0], web::TimeoutMessage);
}

}  // namespace
}  // namespace tamsel::settings
