// Queries that find no trace, the faults mended in the query, and the window during a slow
// query, against the demo vendor service program and its test-only flags.

#include <QTest>
#include <QTimer>
#include <functional>

#include "MessageBoxWatch.h"
#include "QueryFixture.h"
#include "core/tracking/QueryReply.h"
#include "core/web/HttpExchange.h"
#include "core/web/TimedFetch.h"
#include "gui/app/PressableLabel.h"
#include "gui/common/QtMessageBoxes.h"
#include "support/Loopback.h"

namespace tamsel::test {
namespace {

using namespace std::chrono_literals;
using platform::MessageIcon;

class QueryFailureTest : public QueryFixture {
  public:
    // The one message of the last query, in UTF-8; a failure when there is not exactly one.
    std::string OnlyMessage(MessageIcon icon) {
        EXPECT_EQ(boxes.shown.size(), 1u);
        if (boxes.shown.empty()) {
            return {};
        }
        EXPECT_EQ(boxes.shown.back().icon, icon);
        EXPECT_EQ(Utf8(boxes.shown.back().title), "信息：");
        return Utf8(boxes.shown.back().text);
    }
};

TEST_F(QueryFailureTest, InputChecksStopTheQueryBeforeAnythingChanges) {
    OpenOnService();
    RunQuery("S-申通", "268800000001");
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "268800000001", "请选择快递公司！"},
        {"", "", "请选择快递公司！"},
        {"S-申通", "", "请填写快递单号！"},
        {"S-申通", " 　 ", "请填写快递单号！"},
    };
    for (const auto& [box, number, message] : cases) {
        boxes.shown.clear();
        RunQuery(box, number);
        EXPECT_EQ(OnlyMessage(MessageIcon::None), message) << box << "/" << number;
        EXPECT_TRUE(Form().queryButton->isEnabled());
        EXPECT_EQ(Rows(), rows);  // not even the trace list is touched
    }
    EXPECT_EQ(QueryTargets(1).size(), 1u);
}

TEST_F(QueryFailureTest, RepliesWithoutATraceShowTheirTextAndChangeNoHistory) {
    struct Case {
        const char* name;
        const char* company;
        const char* number;
        std::vector<std::string> flags;
        int timeoutSeconds;
        std::function<void(const std::string& shown)> check;
    };
    const Case cases[] = {
        {"unknown number",
         "S-申通",
         "999",
         {},
         60,
         [](const std::string& shown) {
             EXPECT_NE(shown.find("\"错误代码\":\"201\""), std::string::npos) << shown;
             EXPECT_NE(shown.find("\" 说明\":\"查无此单号"), std::string::npos) << shown;
             EXPECT_EQ(shown.find("status"), std::string::npos) << shown;
         }},
        {"unknown company",
         "X-没有这家",
         "268800000001",
         {},
         60,
         [](const std::string& shown) {
             EXPECT_NE(shown.find("\"错误代码\":\"403\""), std::string::npos) << shown;
             EXPECT_NE(shown.find("\" 说明\":\"快递公司代码错误"), std::string::npos) << shown;
         }},
        {"capital-C key",
         "S-申通",
         "268800000001",
         {"--capital-context"},
         60,
         [](const std::string& shown) {
             EXPECT_NE(shown.find("\"Context\":\"已签收"), std::string::npos) << shown;
             EXPECT_NE(shown.find("\"错误代码\":\"200\""), std::string::npos) << shown;
         }},
        {"HTML page",
         "S-申通",
         "268800000001",
         {"--html"},
         60,
         [](const std::string& shown) {
             EXPECT_TRUE(shown.starts_with("<!DOCTYPE html>")) << shown;
             EXPECT_NE(shown.find("服务维护中"), std::string::npos) << shown;
         }},
        {"huge error reply",
         "S-申通",
         "999",
         {"--huge"},
         60,
         [](const std::string& shown) {
             const std::string gbk = G(shown);
             EXPECT_LE(gbk.size(), tracking::kErrorTextLimit + 2);
             EXPECT_GE(gbk.size(), tracking::kErrorTextLimit);
             EXPECT_TRUE(shown.ends_with("…")) << shown.substr(shown.size() - 20);
             EXPECT_TRUE(shown.starts_with("{\" 说明\":")) << shown.substr(0, 40);
         }},
        {"time-out",
         "S-申通",
         "268800000001",
         {"--slow", "4000"},
         1,
         [](const std::string& shown) { EXPECT_EQ(shown, Utf8(web::TimeoutMessage)); }},
    };

    // A record whose stored trace fills the trace list when it is selected.
    StoreRecord("268800000002", G("申通"), G("2024-05-06 22:50:44\r\n"), G("旧的记录\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOnService(c.flags);
        Form().historyList->setCurrentRow(0);
        ASSERT_EQ(Rows().size(), 1u);
        const auto records = StoredRecords();
        const QStringList entries = ListTexts();
        boxes.shown.clear();

        Query().SetFetchTimeout(c.timeoutSeconds);
        RunQuery(c.company, c.number);
        c.check(OnlyMessage(MessageIcon::Error));
        EXPECT_FALSE(Query().LastReply().empty());
        EXPECT_TRUE(Form().queryButton->isEnabled());
        EXPECT_TRUE(Rows().empty());
        Settle();
        EXPECT_EQ(StoredRecords(), records);
        EXPECT_EQ(ListTexts(), entries);
    }
}

// The program's own message box, not a scripted one: the service's maintenance page is shown as
// the text it is, tags and all, not drawn as a page with a heading.
TEST_F(QueryFailureTest, AnHtmlReplyShowsAsTextInTheRealMessageBox) {
    gui::QtMessageBoxes realBoxes;
    windowBoxes = &realBoxes;
    OpenOnService({"--html"});
    const auto seen = WatchMessageBoxes([this] { RunQuery("S-申通", "268800000001"); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].format, Qt::PlainText);
    EXPECT_EQ(seen[0].labelFormat, Qt::PlainText);
    EXPECT_EQ(seen[0].text, gui::ToQString(Query().LastReply()));
    EXPECT_EQ(seen[0].labelText, seen[0].text);
    const std::string shown = seen[0].text.toStdString();
    EXPECT_TRUE(shown.starts_with("<!DOCTYPE html>")) << shown;
    EXPECT_NE(shown.find("<h1>服务维护中</h1>"), std::string::npos) << shown;
    EXPECT_TRUE(Form().queryButton->isEnabled());
    window.reset();  // before the boxes it uses
}

TEST_F(QueryFailureTest, AnUnreachableServiceIsNamedWithTheReason) {
    const std::string port = std::to_string(UnusedLoopbackPort());
    OpenWith("http://127.0.0.1:" + port + "/query?type=");
    RunQuery("S-申通", "268800000001");
    const std::string shown = OnlyMessage(MessageIcon::Error);
    EXPECT_TRUE(shown.starts_with("无法连接快递查询服务：")) << shown;
    EXPECT_NE(shown.find(port), std::string::npos) << shown;  // libcurl's reason names it
    EXPECT_TRUE(Form().queryButton->isEnabled());
    Settle();
    EXPECT_TRUE(StoredRecords().empty());
    EXPECT_EQ(Form().historyList->count(), 0);
}

// The service is reached, but its reply is too large to take or breaks off: the message says
// so, not libcurl's words for it ("Failure writing output to destination").
TEST_F(QueryFailureTest, RepliesTooLargeOrCutOffAreToldForWhatTheyAre) {
    const struct {
        const char* what;
        RecordingServer::Handler handler;
        const char* message;
    } cases[] = {
        {"streamed over the limit", StreamedBody(web::kMaxReplyBytes + 1, false),
         "快递查询服务的回复过大"},
        {"announced over the limit", StreamedBody(web::kMaxReplyBytes + 1, true),
         "快递查询服务的回复过大"},
        {"length announced, fewer bytes sent", CutBody(5000, 1200, false),
         "快递查询服务的回复不完整，连接中途断开"},
        {"chunked, no last chunk", CutBody(0, 1200, true),
         "快递查询服务的回复不完整，连接中途断开"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingServer server(c.handler);
        OpenWith(server.Url("/query?type="));
        boxes.shown.clear();
        RunQuery("S-申通", "268800000001");
        EXPECT_EQ(OnlyMessage(MessageIcon::Error), c.message);
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_TRUE(Form().queryButton->isEnabled());
        EXPECT_TRUE(Rows().empty());
        Settle();
        EXPECT_TRUE(StoredRecords().empty());
        window.reset();
    }
}

TEST_F(QueryFailureTest, EscapedTextsAreShownAndStoredDecoded) {
    OpenOnService();
    RunQuery("S-顺丰", "SF1000000001");
    const auto plain = Rows();
    Settle();  // the record is in the files before the next window reads them
    OpenOnService({"--escapes"});
    RunQuery("S-顺丰", "SF1000000001");
    const auto escaped = Rows();

    ASSERT_EQ(escaped.size(), ParcelNumbered("SF1000000001").events.size());
    EXPECT_EQ(escaped, plain);
    // GBK has no parcel emoji: it reads "?".
    EXPECT_EQ(escaped[0][2],
              "快件已放入\"云格\"智能柜（望江路\\东门/北门），凭取件码取件 ?，签收人：本人");
    Settle();
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(Utf8(records[0][3]).starts_with(escaped[0][2] + "\r\n"));
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("双击备注(已签收)-SF1000000001-顺丰")});
}

TEST_F(QueryFailureTest, WhileASlowQueryWaitsTheWindowAnswersButCannotQueryAgain) {
    OpenOnService({"--slow", "1500"});
    bool buttonEnabledMeanwhile = true;
    bool listExpandedMeanwhile = false;
    std::size_t rowsMeanwhile = 99;
    QTimer::singleShot(300ms, [&] {
        buttonEnabledMeanwhile = Form().queryButton->isEnabled();
        rowsMeanwhile = Rows().size();
        // Another control answers: the expand link.
        QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
        listExpandedMeanwhile = Form().IsHistoryListExpanded();
        // The query cannot start again, neither by the button nor by Enter.
        QTest::mouseClick(Form().queryButton, Qt::LeftButton);
        QTest::keyClick(Form().numberBox, Qt::Key_Return);
        Query().RunQuery();
    });
    RunQuery("Z-中通", "7500000000001");

    EXPECT_FALSE(buttonEnabledMeanwhile);
    EXPECT_EQ(rowsMeanwhile, 0u);
    EXPECT_TRUE(listExpandedMeanwhile);
    // A second query would have been answered inside the first one's wait, and so be logged.
    EXPECT_EQ(QueryTargets(1).size(), 1u);
    EXPECT_TRUE(Form().queryButton->isEnabled());
    EXPECT_EQ(Rows().size(), ParcelNumbered("7500000000001").events.size());
    EXPECT_TRUE(boxes.shown.empty());
    Settle();
    EXPECT_EQ(StoredRecords().size(), 1u);
}

}  // namespace
}  // namespace tamsel::test
