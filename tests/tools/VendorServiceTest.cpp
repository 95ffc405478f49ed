// The demo vendor service program: what each route answers, its options and its access log.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "TrackingAnswers.h"
#include "support/LocalZone.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"
#include "updater/Download.h"
#include "updater/UpdateArchive.h"

namespace tamsel::test {
namespace {

using vendor::AnswerOptions;
using vendor::AnswerTrackingQuery;
using vendor::Parcel;
using vendor::ParcelBook;
using vendor::TrackingAnswer;
using vendor::TrackingQuery;

// Runs the demo vendor service as a separate process through VendorServiceProcess, mostly with
// command-line flags, and talks to it over loopback HTTP through cpp-httplib clients or raw
// sockets. Query answers are compared with what AnswerTrackingQuery gives for the same options
// over the parcel book loaded from TAMSEL_PARCELS_FILE, so the process and the library must agree
// byte for byte. Live-mode tests set the local zone before starting the process, because the
// service inherits the environment and dates its trace lines in that zone. Other tests cover the
// remote configuration, the pages, the update archive and its cut download, the access log, the
// help text and refused options.
httplib::Result Get(const VendorServiceProcess& service, const std::string& path) {
    httplib::Client client("127.0.0.1", service.Port());
    return client.Get(path);
}

// The span views the string's own bytes without copying, so it is only valid while text lives and
// stays unchanged.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(VendorServiceTest, RemoteConfigurationIsTwoGbkItems) {
    // The version given with "--latest" opens the configuration body.
    VendorServiceProcess service({"--latest", "1.3"});
    auto reply = Get(service, "/Var.asp");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // 1.3, "→※←KO" in GBK, then the query base of this very service.
    EXPECT_EQ(reply->body, "1.3\xA1\xFA\xA1\xF9\xA1\xFBKO" + service.Url() + "/query?type=");
    // Url is the loopback address with the process's port, which is why the expected body above
    // can be built from it.
    EXPECT_EQ(service.Url(), "http://127.0.0.1:" + std::to_string(service.Port()));
}

TEST(VendorServiceTest, BodyFileIsServedAsItIs) {
    TempDir dir;
    // The length 6 keeps the zero byte, which a plain literal would end at; with the line break
    // pair and the high byte, it shows the file goes out unchanged rather than as text.
    const std::string body = std::string("a\0b\r\n\xFF", 6);
    TempDir::WriteFile(dir / "body", body);
    VendorServiceProcess service({"--var-body", (dir / "body").string()});
    auto reply = Get(service, "/Var.asp");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, body);
}

const ParcelBook& Book() {
    // Loaded once on first use and shared by every test below that needs the parcel book.
    static const ParcelBook book = *ParcelBook::Load(TAMSEL_PARCELS_FILE);
    return book;
}

// What the query route answers, with and without the test-only flags: the library's answer
// for the same query and options, byte for byte, with its status and content type.
TEST(VendorServiceTest, QueryAnswersWhatTheAnswersLibraryGives) {
    struct Case {
        std::vector<std::string> flags;
        AnswerOptions options;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--huge"}, {.huge = true}},
        {{"--capital-context"}, {.capitalContext = true}},
        {{"--escapes"}, {.escapedTexts = true}},
        {{"--html"}, {.htmlPage = true}},
        {{"--escapes", "--capital-context"}, {.capitalContext = true, .escapedTexts = true}},
    };
    // A delivered parcel, one on the way, an unknown number, an unknown company, no number.
    const TrackingQuery queries[] = {{"shentong", "268800000001"},     {"shunfeng", "SF1000000001"},
                                     {"yuantong", "YT5000000002"},     {"shentong", "999"},
                                     {"meiyouzhejia", "268800000001"}, {"shentong", ""}};
    for (const Case& c : cases) {
        // One process per flag set serves every query below.
        VendorServiceProcess service(c.flags);
        for (const TrackingQuery& query : queries) {
            // On failure the traces name the first flag and the query.
            SCOPED_TRACE(c.flags.empty() ? "no flag" : c.flags.front());
            SCOPED_TRACE(query.type + " " + query.postid);
            const TrackingAnswer expected = AnswerTrackingQuery(Book(), query, c.options);
            // The extra parameters are sent as a client would send them; the expected answer is
            // computed without them, so they must not change the reply.
            auto reply = Get(service, "/query?type=" + query.type + "&postid=" + query.postid +
                                          "&id=1&valicode=&temp=0.1234&tmp=0.5678");
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, expected.status);
            EXPECT_EQ(reply->get_header_value("Content-Type"), expected.contentType);
            EXPECT_EQ(reply->body, expected.body);
        }
    }
}

// Unknown company codes and numbers get the error object the program relabels.
TEST(VendorServiceTest, UnknownCompanyOrNumberGetsStatusAndMessage) {
    VendorServiceProcess service;
    // Targets: another company's number under shentong, the reverse, an unknown company code, and
    // no company at all.
    for (const char* target :
         {"/query?type=shentong&postid=SF1000000001", "/query?type=shunfeng&postid=268800000001",
          "/query?type=xyz&postid=268800000001", "/query?postid=1"}) {
        auto reply = Get(service, target);
        ASSERT_TRUE(reply) << target;
        // Parsing without exceptions gives a discarded value on bad JSON, which fails the
        // is_object check instead of throwing.
        const nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << reply->body;
        EXPECT_TRUE(body.contains("status") && body.contains("message")) << reply->body;
        // The status field must not be the string "200", and no context line may appear anywhere
        // in the body.
        EXPECT_NE(body["status"], "200") << reply->body;
        EXPECT_EQ(reply->body.find("context"), std::string::npos) << reply->body;
    }
}

TEST(VendorServiceTest, SlowAnswersWaitAtLeastAsLongAsAsked) {
    VendorServiceProcess service({"--slow", "700"});
    // The steady clock measures the delay, so changes to the wall clock cannot shorten or stretch
    // it.
    const auto start = std::chrono::steady_clock::now();
    auto reply = Get(service, "/query?type=shentong&postid=268800000001");
    ASSERT_TRUE(reply);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    // After the wait the answer is still a full trace with context lines.
    EXPECT_NE(reply->body.find("\"context\""), std::string::npos);
}

// A loopback connection that sent one request and never reads the answer.
class PendingRequest {
  public:
    // Failed connects or sends are recorded through EXPECT but do not stop construction.
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in the test process, and SOCK_CLOEXEC
    // keeps the socket out of child processes.
    PendingRequest(int port, const std::string& target) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        EXPECT_EQ(::send(socket_, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    }
    // Closing abandons the request; until then the connection stays open and its answer is never
    // read.
    ~PendingRequest() { ::close(socket_); }
    // Not copyable, so each socket is closed exactly once.
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

  private:
    int socket_ = -1;
};

// Slow queries hold their workers; more of them than cpp-httplib's default pool of 8 must not
// keep the remote configuration, a page or another query from being answered.
TEST(VendorServiceTest, SlowQueriesDoNotStarveOtherRequests) {
    // A delay of 120000 ms outlasts the test, so every pending query keeps its worker busy
    // throughout.
    VendorServiceProcess service({"--slow", "120000"});
    std::vector<std::unique_ptr<PendingRequest>> slow;
    // Sixteen pending queries are twice the default pool of 8.
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<PendingRequest>(
            service.Port(), "/query?type=shentong&postid=268800000001&n=" + std::to_string(i)));
    }
    httplib::Client client("127.0.0.1", service.Port());
    // With a 30 s read timeout, a starved request fails the test instead of waiting out the slow
    // queries.
    client.set_read_timeout(30, 0);
    for (const char* path : {"/Var.asp", "/RE100.htm", "/mama.htm"}) {
        auto reply = client.Get(path);
        ASSERT_TRUE(reply) << path << ": " << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, 200) << path;
    }
}

// The trace the service answers now for a parcel, as JSON.
nlohmann::json Trace(const VendorServiceProcess& service, const std::string& company,
                     const std::string& number) {
    auto reply = Get(service, "/query?type=" + company + "&postid=" + number);
    EXPECT_TRUE(reply);
    // A failed request gives a null value and a bad body a discarded one, so a caller checking
    // "data" sees none in either case.
    return reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
}

// The live mode of the real program, counted from a start two and a half intervals ago: the
// growing parcels show two new lines dated from that start, the others none; the log names
// what grows.
TEST(VendorServiceTest, TheLiveModeGrowsTheDemoParcelsFromItsStart) {
    LocalZone zone("CST-8");  // the service's zone too: it inherits the environment
    TempDir dir;
    // The start is cut to whole seconds and moved 150 s back, two and a half 60 s intervals. The
    // steps due at start+60 and start+120 have already happened and the one due at start+180 has
    // not.
    const auto start =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) -
        std::chrono::seconds(150);
    VendorServiceProcess service({"--live", "--live-interval", "60", "--live-start",
                                  std::to_string(start.time_since_epoch().count())},
                                 dir / "service.log");
    for (const Parcel& parcel : Book().Parcels()) {
        SCOPED_TRACE(parcel.number);
        const nlohmann::json trace = Trace(service, parcel.company, parcel.number);
        // A parcel with three live steps shows two of them by now; one with no live steps shows
        // none.
        const std::size_t grown = std::min<std::size_t>(parcel.liveSteps.size(), 2);
        ASSERT_EQ(trace["data"].size(), parcel.events.size() + grown);
        for (std::size_t k = 1; k <= grown; ++k) {
            // Newest lines come first: step k sits at index grown-k. With grown 2, step 1 is at
            // index 1 and step 2 at index 0, and step k is dated start+60k.
            const auto& line = trace["data"][grown - k];
            EXPECT_EQ(line["context"], parcel.liveSteps[k - 1]);
            EXPECT_EQ(line["ftime"], vendor::TraceTimeText(start + std::chrono::seconds(60 * k)));
        }
        // The line just below the grown ones is the book's first event, so the parcel's own events
        // stay unchanged underneath.
        EXPECT_EQ(trace["data"][grown]["ftime"], parcel.events.front().ftime);
    }
    const std::string log = TempDir::ReadFile(dir / "service.log");
    // SF1000000002 has three steps. At 60 s apart they run from start+60 to start+180, after which
    // the parcel is signed for.
    EXPECT_NE(
        log.find("live: shunfeng SF1000000002 grows 3 lines, from " +
                 vendor::TraceTimeText(start + std::chrono::seconds(60)) + " every 60 s until " +
                 vendor::TraceTimeText(start + std::chrono::seconds(180)) + ", then signed for\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("live: shentong 268800000002 grows 6 lines"), std::string::npos) << log;
}

// Over real time, with an interval of two seconds: a parcel's trace grows a line at a time,
// each dated two seconds after the one before, until it is signed for.
TEST(VendorServiceTest, InTheLiveModeAParcelMovesOnWhileTheServiceRuns) {
    LocalZone zone("CST-8");
    // Without "--live-start" the live mode counts from the process's own start, so the steps come
    // while this test polls.
    VendorServiceProcess service({"--live-interval", "2"});
    const Parcel* parcel = Book().Find("shunfeng", "SF1000000002");
    ASSERT_NE(parcel, nullptr);
    std::size_t seen = parcel->events.size();
    int growths = 0;
    // Three steps 2 s apart need about 6 s; the 30 s deadline only bounds a service that never
    // finishes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    nlohmann::json trace;
    while (std::chrono::steady_clock::now() < deadline) {
        trace = Trace(service, "shunfeng", "SF1000000002");
        ASSERT_TRUE(trace.contains("data"));
        const std::size_t lines = trace["data"].size();
        ASSERT_GE(lines, seen);  // never fewer
        // growths counts the polls that saw more lines than the poll before.
        growths += lines > seen ? 1 : 0;
        seen = lines;
        // State "3" with ischeck "1" is how a signed-for trace is recognised below.
        if (trace["state"] == "3") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(trace["state"], "3");
    EXPECT_EQ(trace["ischeck"], "1");
    // The three extra lines are this parcel's three live steps.
    ASSERT_EQ(seen, parcel->events.size() + 3);
    EXPECT_GE(growths, 1);  // seen on the way and then signed, not signed from the first answer
    for (std::size_t k = 0; k < 3; ++k) {
        // Index 2-k puts the first step at the bottom of the grown lines and the last at the top.
        EXPECT_EQ(trace["data"][2 - k]["context"], parcel->liveSteps[k]);
    }
    // Dated two seconds apart (to the second, in the service's zone).
    std::tm newest{};
    std::tm oldest{};
    ASSERT_TRUE(::strptime(trace["data"][0]["ftime"].get<std::string>().c_str(),
                           "%Y-%m-%d %H:%M:%S", &newest));
    ASSERT_TRUE(::strptime(trace["data"][2]["ftime"].get<std::string>().c_str(),
                           "%Y-%m-%d %H:%M:%S", &oldest));
    // A value of -1 lets mktime work out daylight saving. Both times are read in the test's zone,
    // which is also the service's, so the two intervals between index 2 and index 0 come out as 4
    // s.
    newest.tm_isdst = oldest.tm_isdst = -1;
    EXPECT_EQ(std::difftime(std::mktime(&newest), std::mktime(&oldest)), 4.0);
}

// Each instance runs with one page path as its parameter.
class PageTest : public testing::TestWithParam<const char*> {};

// Small pages of our own: a character set named, nothing fetched from elsewhere.
TEST_P(PageTest, IsAPageOfOurOwn) {
    VendorServiceProcess service;
    auto reply = Get(service, GetParam());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(reply->body.find("<meta charset=\"utf-8\">"), std::string::npos);
    // With no src attribute and no "http" anywhere, the page loads nothing from elsewhere; it must
    // also stay under 4096 bytes.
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
    // The served archive must equal the built file byte for byte, and must then pass the updater's
    // own check; its entry names are compared in the order the check lists them.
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
    TempDir dir;
    // "--cut-archive-after 1000" ends the body after 1000 bytes.
    VendorServiceProcess service({"--cut-archive-after", "1000"});
    const auto size = std::filesystem::file_size(VendorServiceProcess::BuiltArchive());
    ASSERT_GT(size, 1000u);
    // The cancel flag is never set, so only the service's cut can end the download early.
    const std::atomic<bool> cancel{false};
    const updater::DownloadResult result = updater::DownloadToFile(
        service.Url() + "/TamselExpress.zip", dir / "cut.zip", {}, cancel, size * 2);
    // Cut means the status was 200 and the announced length was the full archive size, but only
    // 1000 bytes arrived.
    EXPECT_EQ(result.status, updater::DownloadStatus::Cut) << result.detail;
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.received, 1000u);
    EXPECT_EQ(result.announced, size);
    // The bytes that came are the archive's first ones.
    EXPECT_EQ(TempDir::ReadFile(dir / "cut.zip"),
              TempDir::ReadFile(VendorServiceProcess::BuiltArchive()).substr(0, 1000));
}

TEST(VendorServiceTest, UnknownPathsAreNotFound) {
    VendorServiceProcess service;
    // Root, a near-miss name, a path that climbs out, and an unknown name: none may be served.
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
    // The log is polled every 10 ms for up to 500 tries, about 5 s, until it holds two lines.
    for (int i = 0; i < 500 && std::count(log.begin(), log.end(), '\n') < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = TempDir::ReadFile(dir / "access.log");
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("GET /Var.asp 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /nothing 404"), std::string::npos) << log;
}

TEST(VendorServiceTest, HelpNamesEveryOptionAndRoute) {
    // "2>&1" collects the help text whichever stream it goes to.
    const std::string command = VendorServiceProcess::Program().string() + " --help 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string help;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        help += buffer;
    }
    // Asking for help is not a mistake, so the program must exit with status 0.
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0);
    for (const char* name :
         {"--port", "--latest", "--var-body", "--pages", "--archive", "--cut-archive-after",
          "--archive-rate", "--parcels", "--slow", "--huge", "--capital-context", "--escapes",
          "--html", "/Var.asp", "/query", "/RE100.htm", "/mama.htm", "/TamselExpress.zip"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

TEST(VendorServiceTest, RefusesBadOptions) {
    // Refused lists: a non-numeric port, an unknown option, "--latest" and "--slow" with no value,
    // a negative or non-numeric delay, and a parcels file that does not exist.
    for (std::vector<std::string> options : {std::vector<std::string>{"--port", "x"},
                                             {"--bogus", "1"},
                                             {"--latest"},
                                             {"--slow", "-5"},
                                             {"--slow", "soon"},
                                             {"--huge", "--slow"},
                                             {"--parcels", "/nonexistent/parcels.json"}}) {
        std::string command = VendorServiceProcess::Program().string();
        for (const auto& option : options) {
            command += " " + option;
        }
        // Standard error is discarded; each refusal must end with exit status 2.
        EXPECT_EQ(WEXITSTATUS(std::system((command + " 2>/dev/null").c_str())), 2) << command;
    }
}

}  // namespace
}  // namespace tamsel::test
