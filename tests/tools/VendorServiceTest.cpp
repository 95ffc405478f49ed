// The demo vendor service program: what each route answers, its options and its access log.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"
#include "updater/UpdateArchive.h"

namespace tamsel::test {
namespace {

httplib::Result Get(const VendorServiceProcess& service, const std::string& path) {
    httplib::Client client("127.0.0.1", service.Port());
    return client.Get(path);
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(VendorServiceTest, RemoteConfigurationIsTwoGbkItems) {
    VendorServiceProcess service({"--latest", "1.3"});
    auto reply = Get(service, "/Var.asp");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // 1.3, "→※←KO" in GBK, then the query base of this very service.
    EXPECT_EQ(reply->body, "1.3\xA1\xFA\xA1\xF9\xA1\xFBKO" + service.Url() + "/query?type=");
    EXPECT_EQ(service.Url(), "http://127.0.0.1:" + std::to_string(service.Port()));
}

TEST(VendorServiceTest, BodyFileIsServedAsItIs) {
    TempDir dir;
    const std::string body = std::string("a\0b\r\n\xFF", 6);
    TempDir::WriteFile(dir / "body", body);
    VendorServiceProcess service({"--var-body", (dir / "body").string()});
    auto reply = Get(service, "/Var.asp");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, body);
}

TEST(VendorServiceTest, QueryAnswersAnErrorForNow) {
    VendorServiceProcess service;
    auto reply = Get(service, "/query?type=shunfeng&postid=123");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(reply->body.starts_with(R"({"status":"404","message":")")) << reply->body;
}

class PageTest : public testing::TestWithParam<const char*> {};

// Small pages of our own: a character set named, nothing fetched from elsewhere.
TEST_P(PageTest, IsAPageOfOurOwn) {
    VendorServiceProcess service;
    auto reply = Get(service, GetParam());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(reply->body.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(reply->body.find("src="), std::string::npos);
    EXPECT_EQ(reply->body.find("http"), std::string::npos);
    EXPECT_LT(reply->body.size(), 4096u);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTest,
                         testing::Values("/RE100.htm", "/mama.htm", "/336_280.htm"));

TEST(VendorServiceTest, ArchiveIsTheBuiltOneAndPassesTheCheck) {
    VendorServiceProcess service;
    auto reply = Get(service, "/TamselExpress.zip");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, TempDir::ReadFile(VendorServiceProcess::BuiltArchive()));
    const updater::ArchiveCheck check = updater::ReadUpdateArchive(Bytes(reply->body));
    ASSERT_TRUE(check.ok()) << check.entry << " " << check.detail;
    std::vector<std::string> names;
    for (const auto& entry : check.entries) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "VERSION", "icons/tamsel.png",
                                               "images/contact.gif"}));
}

TEST(VendorServiceTest, CutArchiveEndsEarlyAfterAnnouncingItAll) {
    VendorServiceProcess service({"--cut-archive-after", "1000"});
    auto reply = Get(service, "/TamselExpress.zip");
    // cpp-httplib's client reports the short body as a failed read.
    EXPECT_TRUE(!reply || reply->body.size() < 1001u);
}

TEST(VendorServiceTest, UnknownPathsAreNotFound) {
    VendorServiceProcess service;
    for (const char* path : {"/", "/Var_asp", "/../CMakeLists.txt", "/Update"}) {
        auto reply = Get(service, path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }
}

TEST(VendorServiceTest, LogsOneLinePerRequest) {
    TempDir dir;
    VendorServiceProcess service({}, dir / "access.log");
    Get(service, "/Var.asp");
    Get(service, "/nothing");
    // The line is written once the answer has gone out.
    std::string log;
    for (int i = 0; i < 500 && std::count(log.begin(), log.end(), '\n') < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = TempDir::ReadFile(dir / "access.log");
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("GET /Var.asp 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /nothing 404"), std::string::npos) << log;
}

TEST(VendorServiceTest, RefusesBadOptions) {
    for (std::vector<std::string> options :
         {std::vector<std::string>{"--port", "x"}, {"--bogus", "1"}, {"--latest"}}) {
        std::string command = VendorServiceProcess::Program().string();
        for (const auto& option : options) {
            command += " " + option;
        }
        EXPECT_EQ(WEXITSTATUS(std::system((command + " 2>/dev/null").c_str())), 2) << command;
    }
}

}  // namespace
}  // namespace tamsel::test
