// What only a server inside the test can show: the parameter values the far end decodes out
// of the query's request.

#include "RecordingQueryFixture.h"
#include "core/web/TimedFetch.h"

namespace tamsel::test {
namespace {

class QueryWireTest : public RecordingQueryFixture {};

// "&", "=", "#", a blank and a non-ASCII character in the number are percent-encoded, so the
// service still reads one company code and the whole number.
TEST_F(QueryWireTest, ANumberWithQuerySyntaxStaysOneValue) {
    OpenOnRecordingServer();
    RunQuery("S-申通", "1&type=ems #单");
    EXPECT_NE(LastTarget().find("&postid=1%26type%3Dems%20%23%B5%A5&id=1&"), std::string::npos)
        << LastTarget();
    EXPECT_EQ(LastTypeAndNumber(), std::make_pair(std::string("shentong"), G("1&type=ems #单")));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The program has one cookie jar: a cookie that an earlier request of the program was given
// goes out with the query.
TEST_F(QueryWireTest, TheQuerySendsTheCookiesOfTheProgramsJar) {
    OpenOnRecordingServer();
    text::Text url = server.Url(kCookiePath);
    web::TimedFetch(url, web::FetchOptions{}, cookies, eventLoop);
    ASSERT_EQ(server.Requests().size(), 1u);

    RunQuery("S-申通", "268800000002");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].HeaderBlock().find("Cookie: visit=42\r\n"), std::string::npos)
        << requests[1].head;
}

}  // namespace
}  // namespace tamsel::test
