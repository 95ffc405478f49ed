// What the program and its fetch helper say to each other: a request and a reply come through
// whole, with any bytes, and a cut-off or mangled text is refused rather than half read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/web/FetchHelper.h"

namespace tamsel::web::detail {
namespace {

using Lines = std::vector<std::string>;

HttpExchange Sample() {
    HttpExchange exchange;
    exchange.urlThenBody = std::string("body with \0 zero, commas: and 12:colons", 39);
    exchange.methodThenCookies = "a=1; b=2";
    exchange.proxy = "";
    exchange.extraHeaders = "X-A: 1\r\n";
    exchange.requestBody = "q=\xB2\xE2";
    exchange.cookiesThenHeaders = "HTTP/1.1 200 OK\r\n\r\n";
    exchange.followRedirects = std::string(kTrue);
    exchange.failure = {FailureKind::Incomplete, "cut off"};
    return exchange;
}

void ExpectSameSlots(const HttpExchange& a, const HttpExchange& b) {
    EXPECT_EQ(a.urlThenBody, b.urlThenBody);
    EXPECT_EQ(a.methodThenCookies, b.methodThenCookies);
    EXPECT_EQ(a.proxy, b.proxy);
    EXPECT_EQ(a.extraHeaders, b.extraHeaders);
    EXPECT_EQ(a.requestBody, b.requestBody);
    EXPECT_EQ(a.cookiesThenHeaders, b.cookiesThenHeaders);
    EXPECT_EQ(a.followRedirects, b.followRedirects);
}

TEST(FetchHelperWire, RequestAndReplyComeThroughWhole) {
    const Lines cookies = {"a.test\tFALSE\t/\tFALSE\t0\tid\t1", ""};

    HttpExchange request;
    Lines requestCookies;
    ASSERT_TRUE(DecodeFetchRequest(EncodeFetchRequest(Sample(), cookies), request, requestCookies));
    ExpectSameSlots(request, Sample());
    EXPECT_EQ(requestCookies, cookies);

    HttpExchange reply;
    Lines replyCookies;
    ASSERT_TRUE(DecodeFetchReply(EncodeFetchReply(Sample(), cookies), reply, replyCookies));
    ExpectSameSlots(reply, Sample());
    EXPECT_EQ(reply.failure.kind, FailureKind::Incomplete);
    EXPECT_EQ(reply.failure.detail, "cut off");
    EXPECT_EQ(replyCookies, cookies);
}

TEST(FetchHelperWire, CutOffOrMangledTextIsRefused) {
    const std::string reply = EncodeFetchReply(Sample(), {"line"});
    HttpExchange exchange;
    Lines cookies;
    // Cut off at any point, it is no reply.
    for (std::size_t size = 0; size < reply.size(); ++size) {
        ASSERT_FALSE(DecodeFetchReply(reply.substr(0, size), exchange, cookies)) << size;
    }
    const std::string mangled[] = {
        reply + "1:x,",                           // more after the lines
        "x" + reply,                              // no length
        "99999999999999999999999:" + reply,       // a length beyond any
        EncodeFetchRequest(Sample(), {"line"}),   // a request is no reply
        reply.substr(0, reply.size() - 1) + ";",  // no comma after the bytes
    };
    for (const std::string& text : mangled) {
        EXPECT_FALSE(DecodeFetchReply(text, exchange, cookies)) << text.substr(0, 40);
    }
    // A failure kind the engine does not have.
    HttpExchange unknown = Sample();
    std::string text = EncodeFetchReply(unknown, {});
    const std::string kind = "1:2,7:cut off,";
    text.replace(text.find(kind), kind.size(), "1:7,7:cut off,");
    EXPECT_FALSE(DecodeFetchReply(text, exchange, cookies));
}

}  // namespace
}  // namespace tamsel::web::detail
