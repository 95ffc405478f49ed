// What only a server inside the test can show: the parameter values the far end decodes out
// of the query's request.

#include "RecordingQueryFixture.h"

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

}  // namespace
}  // namespace tamsel::test
