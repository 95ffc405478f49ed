// 全部刷新: every parcel not signed for, one request at a time and spaced, its progress in the
// window and the tray's tooltip, a stop that works, and no write for a trace that came back
// the same.

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>

#include <set>

#include "WatchWindowFixture.h"

namespace tamsel::test {
namespace {

using namespace std::chrono_literals;

class RefreshAllTest : public WatchWindowFixture {
  protected:
    // Four parcels on the way (two of them one parcel, typed twice) and one signed for.
    void StoreParcels() {
        StoreRecord("YT5000000002", G("圆通"));
        StoreRecord("ZJS000000001", G("宅急送"));
        StoreRecord("268800000001", G("申通"), G("2024-05-02 08:56:05\r\n"),
                    G("已签收，签收人是：门卫老周\r\n"));
        StoreRecord("SF1000000002", G("顺丰"));
        StoreRecord(" SF1000000002 ", G("顺丰"));
    }

    // Records the requests as they leave.
    void WatchRequests() {
        QObject::connect(
            &Watch(), &gui::WatchController::requestStarted,
            [this](const watch::ParcelKey& parcel, bool automatic) {
                requests.push_back({parcel, automatic, std::chrono::steady_clock::now()});
            });
    }

    struct Request {
        watch::ParcelKey parcel;
        bool automatic;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Request> requests;
};

TEST(RefreshAllSpacing, TwoSecondsBetweenRequestsUnlessToldOtherwise) {
    EXPECT_EQ(gui::WatchServices{}.refreshAllSpacing, 2000ms);
    EXPECT_EQ(gui::kRefreshAllSpacing, 2s);
}

TEST_F(RefreshAllTest, EveryParcelOnTheWayOnceSpacedWithItsProgress) {
    spacing = 300ms;
    StoreParcels();
    OpenWatched();
    WatchRequests();
    std::vector<QString> labels;
    std::vector<QString> tips;
    QObject::connect(&Watch(), &gui::WatchController::refreshed, [&] {
        labels.push_back(Watch().Progress()->labelText());
        tips.push_back(tray.toolTip);
        EXPECT_EQ(Watch().Progress()->value(), int(Watch().RefreshAllDone()));
        EXPECT_EQ(Watch().Progress()->maximum(), 3);
        EXPECT_TRUE(Watch().Progress()->isVisible());
    });
    RefreshAllToTheEnd();

    // The signed parcel is left out, the one typed twice is asked once.
    ASSERT_EQ(requests.size(), 3u);
    std::set<std::string> asked;
    for (const Request& r : requests) {
        asked.insert(r.parcel.number);
        EXPECT_FALSE(r.automatic);
    }
    EXPECT_EQ(asked, (std::set<std::string>{"YT5000000002", "ZJS000000001", "SF1000000002"}));
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].at - requests[i - 1].at, 300ms) << i;
    }
    ASSERT_EQ(labels.size(), 3u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QString progress = QStringLiteral("%1 / 3").arg(i + 1);
        EXPECT_TRUE(labels[i].endsWith(progress)) << labels[i].toStdString();
        EXPECT_TRUE(tips[i].endsWith(QStringLiteral("全部刷新 ") + progress))
            << tips[i].toStdString();
    }
    EXPECT_FALSE(Watch().Progress()->isVisible());
    // Afterwards the tooltip has the counts alone: three on the way, none signed today.
    EXPECT_EQ(tray.toolTip, QStringLiteral("快递查询小助手 · 在途 3 件 · 今日签收 0 件"));
    // Every parcel on the way has its trace; the first of the twice-typed one took it.
    const auto records = Records();
    EXPECT_FALSE(records[0].times.empty());
    EXPECT_FALSE(records[1].times.empty());
    EXPECT_FALSE(records[3].times.empty());
    EXPECT_TRUE(records[4].times.empty());
}

TEST_F(RefreshAllTest, ATraceThatCameBackTheSameIsNotWrittenAgain) {
    StoreParcels();
    OpenWatched();
    RefreshAllToTheEnd();
    ASSERT_TRUE(WaitUntil([this] { return !Records()[0].times.empty(); }));
    Settle();
    const std::string before = HistoryFiles();
    WatchRequests();
    RefreshAllToTheEnd();
    Settle();
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(HistoryFiles(), before) << "the same traces were written again";
}

TEST_F(RefreshAllTest, StopEndsItAfterTheRequestOnItsWay) {
    spacing = 1500ms;
    StoreParcels();
    OpenWatched();
    WatchRequests();
    Items().RefreshAll().trigger();
    ASSERT_TRUE(WaitUntil([this] { return Watch().RefreshAllDone() == 1; }));
    // The dialog's own button: "停止".
    QPushButton* stop = Watch().Progress()->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("停止"));
    stop->click();
    ASSERT_TRUE(WaitUntil([this] { return !Watch().RefreshingAll(); }, 1s));
    // No request after the stop, even once the spacing has passed.
    WaitUntil([] { return false; }, 2s);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(tray.toolTip.contains(QStringLiteral("全部刷新")));
    EXPECT_FALSE(Watch().Progress()->isVisible());
}

TEST_F(RefreshAllTest, TheWindowAnswersWhileItRuns) {
    spacing = 400ms;
    StoreParcels();
    OpenWatched();
    Items().RefreshAll().trigger();
    ASSERT_TRUE(WaitUntil([this] { return Watch().RefreshAllDone() == 1; }));
    // A click in the list is handled at once, between the requests.
    Form().historyList->setCurrentRow(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().numberBox->text(), QStringLiteral("268800000001"));
    EXPECT_TRUE(Watch().RefreshingAll());
    ASSERT_TRUE(WaitUntil([this] { return !Watch().RefreshingAll(); }));
    EXPECT_EQ(Form().historyList->currentRow(), 2) << "the current entry stays current";
}

}  // namespace
}  // namespace tamsel::test
