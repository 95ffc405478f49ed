// Refreshes against the real demo vendor service on loopback, in its live mode: the request
// and reading of a query by hand, the decision and the write into a real history store, and
// one notice per change as the parcel moves on and is signed for.
#include <thread>

#include "StoredRecords.h"
#include "WatchTestSupport.h"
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
