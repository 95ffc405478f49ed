// Refreshes against the real demo vendor service on loopback, in its live mode: the request
// and reading of a query by hand, the decision and the write into a real history store, and
// one notice per change as the parcel moves on and is signed for.
#include <thread>

#include "../web/RecordingServer.h"
#include "StoredRecords.h"
#include "WatchTestSupport.h"
#include "core/tracking/ParcelQuery.h"
#include "core/tracking/QueryRequest.h"
#include "core/watch/ParcelRefresh.h"
#include "core/web/TestEventLoop.h"
#include "support/Loopback.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::watch::testing {
namespace {

using namespace std::chrono_literals;
using test::G;

class WatchServiceTest : public ::testing::Test {
  protected:
    LocalZone zone{kChinaZone};  // the service inherits it and dates its lines in it
    test::TestEventLoop loop;
    tracking::RandomDigitSource digits{&loop};
    web::CookieJar cookies;
};

TEST_F(WatchServiceTest, TheRequestIsTheQuerysOwn) {
    struct Case {
        const char* company;  // as stored (UTF-8)
        const char* number;
        const char* code;
    };
    const Case cases[] = {
        {"顺丰", "SF1000000002", "shunfeng"},
        {"ＥＭＳ", " 1100000000001 ", "ems"},  // the query's full-width form, a number with blanks
        {"EMS", "1100000000001", "ems"},       // the add-number dialog's form
        {"申通", "268800000002", "shentong"},
    };
    for (const Case& c : cases) {
        const tracking::QueryTarget target = RefreshTargetOf({G(c.company), c.number});
        EXPECT_EQ(target.code, c.code) << c.company;
        EXPECT_EQ(target.number, text::Trim(c.number)) << c.company;
    }
}

// A refresh of a stored parcel sends the bytes a query by hand of the same parcel sends, and
// reads the answer the same way: one path serves both.
TEST_F(WatchServiceTest, ARefreshIsAQueryByHandOnTheWire) {
    test::RecordingServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "{\"message\":\"ok\",\"data\":["
            "{\"time\":\"2024-05-03 18:20:11\",\"context\":\"\\u5df2\\u7b7e\\u6536\","
            "\"ftime\":\"2024-05-03 18:20:11\"},"
            "{\"time\":\"2024-05-01 08:00:00\",\"context\":\"\\u63fd\\u6536\","
            "\"ftime\":\"2024-05-01 08:00:00\"}]}",
            "application/json");
    });
    const std::string base = server.Url("/query?type=");
    // A fixed tick: both sources draw the same digits.
    tracking::RandomDigitSource byHandDigits([] { return std::uint32_t(7); }, nullptr);
    tracking::RandomDigitSource refreshDigits([] { return std::uint32_t(7); }, nullptr);

    const tracking::ParcelQuery byHand = tracking::QueryParcel(base, G("S-申通"), " 268800000001 ",
                                                               {loop, cookies, byHandDigits, 10});
    const tracking::QueryReply refresh =
        FetchParcelTrace(base, {G("申通"), " 268800000001 "}, refreshDigits, cookies, loop, 10);

    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].RequestLine(), server.Requests()[0].RequestLine());
    EXPECT_EQ(server.Requests()[0].RequestLine().rfind(
                  "GET /query?type=shentong&postid=268800000001&id=1&valicode=&temp=0.", 0),
              0u)
        << server.Requests()[0].RequestLine();
    ASSERT_EQ(refresh.kind, tracking::QueryReply::Kind::Trace);
    ASSERT_EQ(refresh.lines.size(), byHand.read.lines.size());
    for (std::size_t i = 0; i < refresh.lines.size(); ++i) {
        EXPECT_EQ(refresh.lines[i].ftime, byHand.read.lines[i].ftime) << i;
        EXPECT_EQ(refresh.lines[i].context, byHand.read.lines[i].context) << i;
    }
    EXPECT_EQ(refresh.lines[0].context, G("已签收"));
}

TEST_F(WatchServiceTest, EachChangeOfAMovingParcelIsToldOnceUntilItIsSigned) {
    test::VendorServiceProcess service({"--live-interval", "3"});
    const std::string queryBase = service.Url() + "/query?type=";
    StoredHistory history;
    // Added by hand, without a trace yet; the first refresh brings its first trace.
    history.Add(Record("顺丰", "SF1000000002", {}, "妈妈的书"));

    std::vector<ChangeNotice> told;
    std::set<std::string> newestSeen;  // the newest lines the service answered, told or not
    int unchanged = 0;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<ParcelRecord> records = history.Records();
        ASSERT_EQ(records.size(), 1u);
        if (history::IsSigned(records[0].descriptions)) {
            break;
        }
        const tracking::QueryReply reply =
            FetchParcelTrace(queryBase, KeyOf(records[0]), digits, cookies, loop);
        ASSERT_EQ(reply.kind, tracking::QueryReply::Kind::Trace) << reply.errorText;
        newestSeen.insert(reply.lines.front().ftime + reply.lines.front().context);
        const RefreshDecision decision = DecideRefresh(records[0], reply);
        if (decision.write) {
            ASSERT_TRUE(history.Write(decision));
        }
        if (decision.notice) {
            told.push_back(*decision.notice);
        }
        unchanged += decision.outcome == RefreshOutcome::Unchanged ? 1 : 0;
        std::this_thread::sleep_for(300ms);
    }
    const std::vector<ParcelRecord> records = history.Records();
    ASSERT_TRUE(history::IsSigned(records[0].descriptions)) << "the parcel was never signed for";

    // One notice per newest line the service answered, and refreshes in between that told
    // nothing.
    EXPECT_EQ(told.size(), newestSeen.size());
    EXPECT_GE(told.size(), 2u);
    EXPECT_GT(unchanged, 0);
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(test::Utf8(told[i].summary), "顺丰 SF1000000002 妈妈的书");
        EXPECT_EQ(told[i].parcel, KeyOf(records[0]));
        EXPECT_EQ(told[i].justSigned, i + 1 == told.size()) << i;
    }
    EXPECT_EQ(test::Utf8(told.back().body).substr(0, 10), "已签收\n");
    EXPECT_NE(test::Utf8(told.back().body).find("签收人是：本人"), std::string::npos);
    // The stored trace is the service's whole trace: its three lines and the three it grew.
    EXPECT_EQ(text::Split(records[0].times, "\r\n").size(), 6u);
    EXPECT_EQ(records[0].remark, G("妈妈的书"));

    // Asked again once signed: the same trace, nothing told, nothing written.
    const RefreshDecision again = DecideRefresh(
        records[0], FetchParcelTrace(queryBase, KeyOf(records[0]), digits, cookies, loop));
    EXPECT_EQ(again.verdict, TraceVerdict::Same);
    EXPECT_FALSE(again.notice);
}

TEST_F(WatchServiceTest, AServiceThatCannotBeReachedIsAFailureThatWritesNothing) {
    const ParcelRecord record =
        Record("顺丰", "SF1000000002", {{"2024-05-07 20:53:51", "快件已从【白鹭湾分拨中心】发出"}});
    const std::string base =
        "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/query?type=";
    const RefreshDecision decision =
        DecideRefresh(record, FetchParcelTrace(base, KeyOf(record), digits, cookies, loop));
    EXPECT_EQ(decision.outcome, RefreshOutcome::Failed);
    EXPECT_FALSE(decision.write);
    EXPECT_FALSE(decision.notice);
    EXPECT_EQ(decision.failure.rfind(tracking::kUnreachablePrefix, 0), 0u)
        << test::Utf8(decision.failure);

    // A number the service does not know: its error reply, relabelled.
    test::VendorServiceProcess service;
    const RefreshDecision unknown =
        DecideRefresh(record, FetchParcelTrace(service.Url() + "/query?type=", {G("顺丰"), "SF999"},
                                               digits, cookies, loop));
    EXPECT_EQ(unknown.outcome, RefreshOutcome::Failed);
    EXPECT_NE(unknown.failure.find(G("错误代码")), std::string::npos);
}

}  // namespace
}  // namespace tamsel::watch::testing
