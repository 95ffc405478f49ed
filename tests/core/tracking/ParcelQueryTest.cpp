// One query's steps on their own (QueryParcel): the request on the wire, the reply's trace and
// the history payload, an error reply, and each way of getting no reply, against a recording
// server on loopback.
#include "core/tracking/ParcelQuery.h"

#include <gtest/gtest.h>

#include <thread>

#include "../web/RecordingServer.h"
#include "../web/TestEventLoop.h"
#include "core/web/TimedFetch.h"
#include "support/Gbk.h"
#include "support/Loopback.h"

namespace tamsel::tracking {
namespace {

using test::G;
using test::RecordingServer;

// Builds a handler for the recording server that sleeps for the given delay and then answers with
// the body as JSON; with the default zero delay it answers at once.
httplib::Server::Handler Answer(std::string body, std::chrono::milliseconds delay = {}) {
    // The body and the delay are captured by value, so the handler stays usable after Answer has
    // returned and whenever the server calls it.
    return [body, delay](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(delay);
        response.set_content(body, "application/json");
    };
}

class ParcelQueryTest : public ::testing::Test {
  protected:
    // Runs one QueryParcel with the fixture's loop, cookie jar and digit source, and a time-out in
    // seconds that is 10 unless a test passes a shorter one.
    ParcelQuery Query(const std::string& base, const std::string& box, const std::string& number,
                      int timeoutSeconds = 10) {
        return QueryParcel(base, box, number, {loop, cookies, digits, timeoutSeconds});
    }

    // The loop counts its waits, which lets a test check that the caller's events kept running
    // while the fetch was pending.
    test::TestEventLoop loop;
    web::CookieJar cookies;
    // A fixed tick: the digits are the same at every run.
    RandomDigitSource digits{[] { return std::uint32_t(1000); }, nullptr};
};

TEST_F(ParcelQueryTest, FetchesTheTraceAndWhatTheHistoryKeeps) {
    // The first context is sent as plain bytes and the second as JSON escapes; the test expects
    // both to come out as GBK text.
    RecordingServer server(Answer(
        "{\"message\":\"ok\",\"data\":["
        "{\"time\":\"2024-05-03 18:20:11\",\"context\":\"\xE5\xB7\xB2\xE7\xAD\xBE\xE6\x94\xB6\","
        "\"ftime\":\"2024-05-03 18:20:11\"},"
        "{\"time\":\"2024-05-01 08:00:00\",\"context\":\"\\u63fd\\u6536\","
        "\"ftime\":\"2024-05-01 08:00:00\"}]}"));
    // The box text gives the code shentong and the company after the dash; the number is trimmed
    // for the request but kept with its blanks in the payload.
    const ParcelQuery query = Query(server.Url("/query?type="), G("S-申通"), " 123 ");
    EXPECT_EQ(query.target.code, "shentong");
    EXPECT_EQ(query.target.company, G("申通"));
    EXPECT_EQ(query.target.number, "123");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string line = server.Requests()[0].RequestLine();
    // Only the prefix up to "temp=0." is compared; the digit strings that follow it are not.
    EXPECT_EQ(line.rfind("GET /query?type=shentong&postid=123&id=1&valicode=&temp=0.", 0), 0u)
        << line;
    EXPECT_EQ(query.url.rfind(server.Url("/query?type=shentong&postid=123&id=1"), 0), 0u);
    EXPECT_FALSE(query.Unreached());
    ASSERT_EQ(query.read.kind, QueryReply::Kind::Trace);
    ASSERT_EQ(query.read.lines.size(), 2u);
    EXPECT_EQ(query.read.lines[0].context, G("已签收"));
    EXPECT_EQ(query.read.lines[1].context, G("揽收"));  // the escapes decoded
    EXPECT_EQ(query.payload.number, " 123 ");           // as typed
    EXPECT_EQ(query.payload.company, G("申通"));
    // Times and texts each hold one entry per trace line, in reply order, and every entry ends
    // with CRLF.
    EXPECT_EQ(query.payload.times, "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n");
    EXPECT_EQ(query.payload.texts, G("已签收\r\n揽收\r\n"));
    EXPECT_GT(loop.waitCalls, 0);  // the caller's events ran during the wait
}

TEST_F(ParcelQueryTest, AnErrorReplyIsRelabelledAndKeepsNothing) {
    // The reply uses single quotes; those are dropped and status and message are relabelled, as
    // the expected error text shows.
    RecordingServer server(Answer("{'message':'no such number','status':'201'}"));
    const ParcelQuery query = Query(server.Url("/q?type="), "ems", "1");
    EXPECT_EQ(query.target.company, G("ＥＭＳ"));
    EXPECT_FALSE(query.Unreached());
    ASSERT_EQ(query.read.kind, QueryReply::Kind::Error);
    EXPECT_EQ(query.read.errorText, "{" + std::string(kExplanationLabel) + ":no such number," +
                                        std::string(kErrorCodeLabel) + ":201}");
    // An error reply leaves the history payload empty, so nothing is kept.
    EXPECT_TRUE(query.payload.times.empty());
    EXPECT_TRUE(query.payload.number.empty());
}

TEST_F(ParcelQueryTest, NoServiceAtTheAddressIsUnreached) {
    // Nothing listens on this port, so the connection fails at once rather than running out the
    // time-out, and timedOut stays false.
    const std::string base =
        "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/q?type=";
    const ParcelQuery query = Query(base, G("申通"), "1");
    EXPECT_TRUE(query.Unreached());
    EXPECT_FALSE(query.timedOut);
    EXPECT_EQ(query.read.kind, QueryReply::Kind::Error);
    EXPECT_EQ(query.read.errorText.rfind(kUnreachablePrefix, 0), 0u);
}

TEST_F(ParcelQueryTest, NoReplyWithinTheTimeOutIsUnreached) {
    // This address never answers, so the one-second time-out runs out, and the reply becomes the
    // time-out message.
    test::SilentListener silent;
    const ParcelQuery query = Query(silent.Url() + "/q?type=", G("申通"), "1", 1);
    EXPECT_TRUE(query.timedOut);
    EXPECT_TRUE(query.Unreached());
    EXPECT_EQ(query.reply, web::TimeoutMessage);
    EXPECT_EQ(query.read.kind, QueryReply::Kind::Error);
}

TEST_F(ParcelQueryTest, AReplyWithoutTraceLinesIsNoTrace) {
    // The reply contains "context" but no complete time/context/ftime line, which makes it NoTrace
    // rather than an error.
    RecordingServer server(Answer("{\"context\":\"\"}"));
    const ParcelQuery query = Query(server.Url("/q?type="), G("申通"), "1");
    EXPECT_FALSE(query.Unreached());
    EXPECT_EQ(query.read.kind, QueryReply::Kind::NoTrace);
}

}  // namespace
}  // namespace tamsel::tracking
