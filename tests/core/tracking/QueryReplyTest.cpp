// The reply side of a query: the error texts, the trace lines, what a reply comes to, and
// the history payload.
#include "core/tracking/QueryReply.h"

#include <gtest/gtest.h>

#include <string>

#include "core/web/TimedFetch.h"
#include "support/Gbk.h"

namespace tamsel::tracking {
namespace {

using test::G;
using test::Utf8;

// One trace line in the service's form.
std::string Line(const std::string& time, const std::string& context, const std::string& ftime) {
    // Keys appear in the order time, context, ftime, with no blanks between tokens, which is the
    // only form the pattern takes.
    return R"({"time":")" + time + R"(","context":")" + context + R"(","ftime":")" + ftime +
           R"("})";
}

TEST(ReplyErrorTextTest, RelabelsStatusAndMessageAfterDroppingQuotes) {
    struct Case {
        std::string reply;  // GBK
        std::string shown;
    };
    // "mess'age" becomes a label because the quote is removed before the labels are searched for;
    // "\xB0status" stays as it is because its s is the trail byte of a character.
    const Case cases[] = {
        {R"({"status":"201","message":"no such number"})",
         G(R"({"错误代码":"201"," 说明":"no such number"})")},
        {"'a'b'", "ab"},
        {"Status MESSAGE", "Status MESSAGE"},  // case-sensitive
        {"statusmessagestatus", G("错误代码 说明错误代码")},
        {"mess'age", G(" 说明")},  // the quotes go first
        // "status" starting on a trail byte (B0 73 is one character) is not one.
        {"\xB0status", "\xB0status"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Both sides are compared as UTF-8, so a failure prints readable text.
        EXPECT_EQ(Utf8(ReplyErrorText(c.reply)), Utf8(c.shown)) << c.reply;
    }
}

TEST(LimitErrorTextTest, AtMostTwoThousandBytesCutOnACharacter) {
    const std::string ellipsis = G("…");
    const std::string kuai = G("快");
    struct Case {
        std::string text;
        std::string shown;
    };
    // Traced: 1999 a's plus the two-byte 快 make 2001 bytes, so it cannot fit whole and the cut
    // falls back to 1999 bytes; 1998 a's plus 快 make exactly 2000 bytes and fit, so only the b is
    // dropped; 1000 copies of 快 are exactly 2000 bytes and are kept without an ellipsis.
    const Case cases[] = {
        {std::string(2000, 'a'), std::string(2000, 'a')},
        {std::string(2001, 'a'), std::string(2000, 'a') + ellipsis},
        {std::string(1999, 'a') + kuai, std::string(1999, 'a') + ellipsis},
        {std::string(1998, 'a') + kuai + "b", std::string(1998, 'a') + kuai + ellipsis},
        {[&] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += kuai;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += kuai;
             return s;
         }()},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LimitErrorText(c.text), c.shown) << c.text.size();
    }
    // A five-megabyte page of Chinese text, shifted by one byte: never half a character.
    std::string page = "x";
    while (page.size() < 5'000'000) {
        page += G("本页面仅供演示。");
    }
    const std::string shown = LimitErrorText(page);
    EXPECT_EQ(shown, page.substr(0, 1999) + ellipsis);
}

TEST(ExtractTraceLinesTest, EveryLineInReplyOrderWithItsTexts) {
    // The third line comes after CRLF and has an empty context, yet it still counts as a line.
    const std::string reply =
        G(R"({"message":"ok","status":"200","data":[)" +
          Line("2024-05-03 18:20:11", "已签收，签收人：门卫", "2024-05-03 18:20") + "," +
          Line("2024-05-03 08:01:00", "派送中", "2024-05-03 08:01") + ",\r\n" + Line("x", "", "") +
          "]}");
    const auto lines = ExtractTraceLines(reply);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Utf8(lines[0].context), "已签收，签收人：门卫");
    EXPECT_EQ(lines[0].ftime, "2024-05-03 18:20");
    EXPECT_EQ(Utf8(lines[1].context), "派送中");
    EXPECT_EQ(lines[1].ftime, "2024-05-03 08:01");
    EXPECT_EQ(lines[2].context, "");
}

TEST(ExtractTraceLinesTest, WhatThePatternTakesAndLeaves) {
    struct Case {
        const char* name;
        std::string reply;
        std::size_t lines;
    };
    // Taken together, these cases show the keys match in any case, but their order is fixed, no
    // blank may stand between tokens or at the start of time, and no line break may appear inside
    // a text.
    const Case cases[] = {
        {"keys in any case", R"({"TIME":"t1","Context":"c","FTIME":"f"})", 1},
        {"keys in another order", R"({"context":"c","time":"t1","ftime":"f"})", 0},
        {"blanks between tokens", R"({"time": "t1","context":"c","ftime":"f"})", 0},
        {"a blank as time's first character", R"({"time":" t1","context":"c","ftime":"f"})", 0},
        {"a line break inside a text", "{\"time\":\"t1\",\"context\":\"a\nb\",\"ftime\":\"f\"}", 0},
        {"lines on lines of their own", Line("t1", "a", "f") + "\n" + Line("t2", "b", "f"), 2},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractTraceLines(c.reply).size(), c.lines) << c.name;
    }
}

TEST(ExtractTraceLinesTest, EscapesInTheTextsAreDecoded) {
    // The ftime is decoded too, so each \/ becomes /.
    const std::string reply = Line(
        "2024", R"(\u5feb\u4ef6\u7531\"\u4e30\u5de2\"\u4ee3\u6536 \/ A\\B)", R"(2024\/05\/03)");
    const auto lines = ExtractTraceLines(reply);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Utf8(lines[0].context), "快件由\"丰巢\"代收 / A\\B");
    EXPECT_EQ(lines[0].ftime, "2024/05/03");
}

TEST(ReadQueryReplyTest, WhatEachReplyComesTo) {
    using Kind = QueryReply::Kind;
    const std::string trace = Line("t1", "a", "f1") + Line("t2", "b", "f2");
    using web::FailureKind;
    const web::FetchFailure none;
    struct Case {
        const char* name;
        std::string reply;
        web::FetchFailure failure;
        Kind kind;
        std::string errorText;
        std::size_t lines;
    };
    // Lowercase "context" decides the kind before any line is taken: with capital C only, the
    // reply is an error shown as it stands, although the pattern alone would take the line. With
    // "context" but no full line, the kind is NoTrace.
    const Case cases[] = {
        {"trace", trace, none, Kind::Trace, "", 2},
        {"error reply", R"({"status":"201","message":"x"})", none, Kind::Error,
         G(R"({"错误代码":"201"," 说明":"x"})"), 0},
        {"capital C only", R"({"time":"t1","Context":"a","ftime":"f"})", none, Kind::Error,
         R"({"time":"t1","Context":"a","ftime":"f"})", 0},
        {"context but no complete line", R"({"context":"a"})", none, Kind::NoTrace, "", 0},
        {"time-out", std::string(web::TimeoutMessage), none, Kind::Error,
         std::string(web::TimeoutMessage), 0},
        {"empty reply", "", none, Kind::Error, "", 0},
        {"unreachable",
         "",
         {FailureKind::Other, "Couldn't connect to server"},
         Kind::Error,
         G("无法连接快递查询服务：Couldn't connect to server"),
         0},
        // libcurl's words for these would mislead: the service was reached.
        {"reply over the size limit",
         "",
         {FailureKind::TooLarge, "Failure writing output to destination"},
         Kind::Error,
         G("快递查询服务的回复过大"),
         0},
        {"reply cut off",
         "",
         {FailureKind::Incomplete, "transfer closed with 10 bytes remaining to read"},
         Kind::Error,
         G("快递查询服务的回复不完整，连接中途断开"),
         0},
        {"an error page although the fetch failed too",
         "<html>",
         {FailureKind::Other, "reason"},
         Kind::Error,
         "<html>",
         0},
    };
    // Without a failure, an empty reply is an error with empty text. With a failure, only an empty
    // reply takes the failure's text: Other gets the unreachable prefix plus libcurl's message,
    // while TooLarge and Incomplete get fixed texts. A non-empty reply is shown even if the fetch
    // also failed.
    for (const Case& c : cases) {
        const QueryReply reply = ReadQueryReply(c.reply, c.failure);
        EXPECT_EQ(reply.kind, c.kind) << c.name;
        EXPECT_EQ(Utf8(reply.errorText), Utf8(c.errorText)) << c.name;
        EXPECT_EQ(reply.lines.size(), c.lines) << c.name;
    }
    // A large error page is shown cut.
    const QueryReply large =
        ReadQueryReply(R"({"status":"500","message":")" + std::string(100'000, 'x') + "\"}");
    EXPECT_EQ(large.errorText.size(), kErrorTextLimit + kEllipsis.size());
    EXPECT_TRUE(large.errorText.starts_with(G(R"({"错误代码":"500"," 说明":"xx)")));
}

TEST(HistoryPayloadTest, NumberAsTypedAndEachLineEndedByCrLf) {
    const std::vector<TraceLine> lines = {
        {G("已签收"), "2024-05-03 18:20"},
        {G("派送中"), "2024-05-03 08:01"},
    };
    const HistoryPayload payload = HistoryPayloadOf(" 123 ", G("申通"), lines);
    EXPECT_EQ(payload.number, " 123 ");
    EXPECT_EQ(Utf8(payload.company), "申通");
    EXPECT_EQ(payload.times, "2024-05-03 18:20\r\n2024-05-03 08:01\r\n");
    EXPECT_EQ(Utf8(payload.texts), "已签收\r\n派送中\r\n");

    // With no lines, times and texts are empty, with no lone CRLF.
    const HistoryPayload empty = HistoryPayloadOf("1", "X", {});
    EXPECT_EQ(empty.times, "");
    EXPECT_EQ(empty.texts, "");
}

}  // namespace
}  // namespace tamsel::tracking
