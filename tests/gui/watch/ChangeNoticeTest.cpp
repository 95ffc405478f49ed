// The notices of changes, through a notification service on the test run's own session bus:
// one per change that a refresh brings, none for a refresh that brings nothing new or for a
// query by hand, the texts of the change, and a click that shows the parcel in the window.
// Without a service on the bus, the tray's balloon shows the notice.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <set>
#include <thread>

#include "NotificationServer.h"
#include "WatchWindowFixture.h"
#include "gui/app/TrayController.h"
#include "gui/watch/DesktopNotifier.h"

namespace tamsel::test {
namespace {

using namespace std::chrono_literals;

class ChangeNoticeTest : public WatchWindowFixture {};

// The newest stored line of the record, as a notice's body shows it.
std::string NewestLine(const history::HistoryRecord& record) {
    const auto rows = history::TraceRowsOf(record.times, record.descriptions);
    return rows.empty() ? std::string() : Utf8(rows.front().time + " " + rows.front().description);
}

TEST_F(ChangeNoticeTest, EachChangeIsToldOnceUntilTheParcelIsSignedForAndAClickShowsIt) {
    NotificationServer server;
    ASSERT_TRUE(server.Registered()) << "no session bus: run the test under dbus-run-session";
    // 顺丰 SF1000000002 grows a line every 3 seconds, three times, the last one its signing.
    StoreRecord("SF1000000002", G("顺丰"), "", "", G("妈妈的书"));
    OpenWatched({"--live-interval", "3"});

    // A query by hand stores a new trace, and tells nothing.
    RunQuery("圆通", "YT5000000002");
    ASSERT_TRUE(WaitUntil([this] { return Records().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.Notices().empty());

    // Refreshed again and again until signed for: one notice per newest line the store took.
    std::set<std::string> newestStored;
    std::vector<std::size_t> toldAfter;
    const auto end = std::chrono::steady_clock::now() + 45s;
    while (std::chrono::steady_clock::now() < end) {
        RefreshAllToTheEnd();
        ASSERT_TRUE(WaitUntil([&] { return server.Notices().size() >= newestStored.size(); }));
        const history::HistoryRecord parcel = Records()[0];
        newestStored.insert(NewestLine(parcel));
        ASSERT_TRUE(WaitUntil([&] { return server.Notices().size() == newestStored.size(); }, 3s))
            << server.Notices().size() << " notices for " << newestStored.size() << " lines";
        toldAfter.push_back(server.Notices().size());
        if (history::IsSigned(parcel.descriptions)) {
            break;
        }
        std::this_thread::sleep_for(700ms);
    }
    ASSERT_TRUE(history::IsSigned(Records()[0].descriptions)) << "never signed for";
    // The first trace and each line it grew after, told once each.
    ASSERT_GE(server.Notices().size(), 2u);
    EXPECT_EQ(server.Notices().size(), newestStored.size());
    // Refreshes that brought nothing new told nothing: the count stood still between them.
    EXPECT_LT(std::set<std::size_t>(toldAfter.begin(), toldAfter.end()).size(), toldAfter.size());
    for (const NotificationServer::Notice& notice : server.Notices()) {
        EXPECT_EQ(notice.summary, QStringLiteral("顺丰 SF1000000002 妈妈的书"));
        EXPECT_TRUE(notice.actions.contains(QStringLiteral("default")));
        EXPECT_FALSE(notice.body.isEmpty());
    }
    // The last one: "已签收" on a line of its own, then the newest line.
    EXPECT_EQ(server.Notices().back().body.toStdString(), "已签收\n" + NewestLine(Records()[0]));
    for (std::size_t i = 0; i + 1 < server.Notices().size(); ++i) {
        EXPECT_FALSE(server.Notices()[i].body.startsWith(QStringLiteral("已签收"))) << i;
    }
    // The 圆通 parcel never changed: no notice names it.
    for (const NotificationServer::Notice& notice : server.Notices()) {
        EXPECT_FALSE(notice.summary.contains(QStringLiteral("YT5000000002")));
    }

    // Away in the tray, with the other entry current: a click on the first notice brings the
    // window back on the 顺丰 parcel.
    Form().historyList->setCurrentRow(1);
    QCoreApplication::processEvents();
    window->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitUntil([this] { return !window->isVisible(); }));
    server.Click(server.Notices().front().id);
    ASSERT_TRUE(WaitUntil([this] {
        return window->isVisible() && Form().numberBox->text() == QStringLiteral("SF1000000002") &&
               Form().traceList->topLevelItemCount() == 6;
    })) << Form().numberBox->text().toStdString();
    EXPECT_EQ(Form().historyList->currentRow(), 0);
    EXPECT_TRUE(Form().historyList->item(0)->isSelected());
    EXPECT_TRUE(Form().companyBox->currentText().endsWith(QStringLiteral("顺丰")))
        << Form().companyBox->currentText().toStdString();
    // A second click on the same notice does nothing more.
    Form().historyList->setCurrentRow(1);
    server.Click(server.Notices().front().id);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().historyList->currentRow(), 1);
}

TEST_F(ChangeNoticeTest, WithoutANotificationServiceTheTraysBalloonTellsTheChange) {
    StoreRecord("SF1000000002", G("顺丰"));
    OpenWatched();
    RefreshAllToTheEnd();
    ASSERT_TRUE(WaitUntil([this] { return !tray.balloons.empty(); }, 5s));
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title, QStringLiteral("顺丰 SF1000000002"));
    EXPECT_EQ(tray.balloons[0].text.toStdString(), NewestLine(Records()[0]));
    EXPECT_EQ(tray.balloons[0].timeoutMs, gui::TrayController::kNoticeTimeoutMs);
    // Nothing new the second time: no second balloon.
    RefreshAllToTheEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.balloons.size(), 1u);
}

TEST_F(ChangeNoticeTest, AClickOnTheBalloonOfANoticeShowsTheParcelInTheWindow) {
    // A signed parcel, which 全部刷新 leaves alone, then one on the way.
    StoreRecord("268800000001", G("申通"), "2024-05-01 10:00:00\r\n",
                G("已签收，签收人：本人\r\n"));
    StoreRecord("SF1000000002", G("顺丰"));
    OpenWatched();
    ASSERT_TRUE(tray.messageClick);
    Form().historyList->setCurrentRow(0);
    window->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitUntil([this] { return !window->isVisible(); }));
    // The balloon of minimising opens nothing.
    ASSERT_EQ(tray.balloons.size(), 1u);
    tray.messageClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());

    RefreshAllToTheEnd();
    ASSERT_TRUE(WaitUntil([this] { return tray.balloons.size() == 2; }, 5s));
    EXPECT_EQ(tray.balloons[1].title, QStringLiteral("顺丰 SF1000000002"));
    tray.messageClick();
    ASSERT_TRUE(WaitUntil([this] {
        return window->isVisible() && Form().numberBox->text() == QStringLiteral("SF1000000002");
    })) << Form().numberBox->text().toStdString();
    EXPECT_EQ(Form().historyList->currentRow(), 1);
    // Clicked once, the balloon opens nothing more.
    Form().historyList->setCurrentRow(0);
    tray.messageClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().historyList->currentRow(), 0);
}

TEST_F(ChangeNoticeTest, AServiceThatReadsMarkupGetsTheBodyEscaped) {
    NotificationServer server({QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server.Registered());
    EXPECT_EQ(gui::EscapeNoticeMarkup(QStringLiteral("<a> & b")),
              QStringLiteral("&lt;a&gt; &amp; b"));
    // 宅急送's newest line holds no markup: the body reads as the line itself.
    StoreRecord("ZJS000000001", G("宅急送"));
    OpenWatched();
    RefreshAllToTheEnd();
    ASSERT_TRUE(WaitUntil([&] { return server.Notices().size() == 1; }));
    EXPECT_EQ(server.Notices()[0].body.toStdString(), NewestLine(Records()[0]));
    EXPECT_EQ(server.Notices()[0].appName, QStringLiteral("快递查询小助手"));
}

}  // namespace
}  // namespace tamsel::test
