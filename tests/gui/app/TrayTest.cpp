// The tray icon: shown at start-up, minimising into it and restoring from it.

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "MainWindowFixture.h"
#include "gui/app/MainMenus.h"
#include "gui/app/PopupMenus.h"
#include "gui/app/TrayController.h"

namespace tamsel::test {
namespace {

class TrayTest : public MainWindowFixture {
  protected:
    // Running events right after showMinimized lets the window's reaction to the state change
    // (hiding, the balloon, the timer) happen before the test looks at it.
    void Minimise() {
        window->showMinimized();
        QCoreApplication::processEvents();
    }
    // The timer is looked up by its object name, so a renamed timer makes this return null; one
    // test asserts it is not null before any of them use it.
    QTimer* AdvertTimer() { return Find<QTimer>(QStringLiteral("时钟广告")); }
    // The window as --tray starts it: made, then put into the tray without being shown.
    void OpenInTray() {
        // The window is built directly, not through the program start, and never shown.
        // StartInTray puts it away, and Settle lets the start-up work finish before anything is
        // checked.
        window = std::make_unique<gui::MainWindow>(Services());
        window->Tray().StartInTray();
        Settle();
    }
};

// The tooltip the tray shows from the start on: the counts of the parcels, none here.
const QString kNoParcelsTip = QStringLiteral("快递查询小助手 · 在途 0 件 · 今日签收 0 件");

TEST_F(TrayTest, AStartIntoTheTrayShowsOnlyTheIcon) {
    OpenInTray();
    EXPECT_FALSE(window->isVisible());
    EXPECT_GE(tray.shows, 1);
    EXPECT_EQ(tray.toolTip, kNoParcelsTip);
    EXPECT_TRUE(tray.balloons.empty()) << "no balloon at a start into the tray";
    // A start into the tray counts as a minimise, so the timer runs as it does after minimising,
    // but without a balloon.
    EXPECT_TRUE(AdvertTimer()->isActive()) << "in the tray as if minimised into it";
    EXPECT_TRUE(window->Tray().TrayWatch().isActive());
    // The start-up workers ran all the same: the history files are there.
    EXPECT_TRUE(std::filesystem::exists(dir / "Date.edb"));

    // doubleClick is the handler the window gave the recording tray. An empty one would throw when
    // called, hence the assert first.
    ASSERT_TRUE(tray.doubleClick);
    tray.doubleClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->pos(), QPoint(50, 50));
    EXPECT_FALSE(AdvertTimer()->isActive());
}

// With no tray present, StartInTray falls back to an ordinary minimised window in the task bar,
// and neither the timer nor a balloon starts.
TEST_F(TrayTest, AStartIntoTheTrayWithoutATrayIsMinimisedInTheTaskBar) {
    tray.available = false;
    OpenInTray();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(AdvertTimer()->isActive());
    EXPECT_TRUE(tray.balloons.empty());
}

TEST_F(TrayTest, IconShowsAtStartUpWithTheParcelCountsAndTheWindowsIcon) {
    Open();
    EXPECT_GE(tray.shows, 1);
    EXPECT_EQ(tray.toolTip, kNoParcelsTip);
    EXPECT_TRUE(tray.hasIcon);
    ASSERT_NE(AdvertTimer(), nullptr);
    EXPECT_FALSE(AdvertTimer()->isActive());
    EXPECT_TRUE(tray.balloons.empty());
}

// The balloon lasts 3000 ms, and the timer's interval of 1'800'000 ms is thirty minutes.
TEST_F(TrayTest, MinimisingHidesTheWindowShowsTheBalloonAndStartsTheTimer) {
    Open();
    Minimise();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title, QStringLiteral("提示"));
    EXPECT_EQ(tray.balloons[0].text, QStringLiteral("快递助手已经缩小到托盘啦^o^"));
    EXPECT_EQ(tray.balloons[0].timeoutMs, 3000);
    EXPECT_TRUE(AdvertTimer()->isActive());
    EXPECT_EQ(AdvertTimer()->interval(), 1'800'000);
    EXPECT_EQ(tray.toolTip, kNoParcelsTip);
}

// The position is read after the move, so the restore is compared with where the window really was
// before it went into the tray.
TEST_F(TrayTest, DoubleClickRestoresTheWindowAtItsFormerPlaceAndStopsTheTimer) {
    Open();
    window->move(120, 90);
    const QPoint before = window->pos();
    Minimise();
    ASSERT_TRUE(tray.doubleClick);
    tray.doubleClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->pos(), before);
    EXPECT_FALSE(AdvertTimer()->isActive());
    EXPECT_EQ(tray.balloons.size(), 1u);
}

TEST_F(TrayTest, ShowItemOfTheTrayMenuRestoresTheWindow) {
    Open();
    const QPoint before = window->pos();
    Minimise();
    // The item is taken by its place in the menu, third entry. The text assert stops the test from
    // triggering some other item if the menu's order changes.
    QAction* show = window->Menus().TrayMenu()->actions().at(2);
    ASSERT_EQ(show->text(), QStringLiteral("显示(&X)"));
    show->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), before);
    EXPECT_FALSE(AdvertTimer()->isActive());
}

// The reaction to minimising is not one-shot: each round trip through the tray adds one balloon
// and starts the timer again.
TEST_F(TrayTest, MinimisingAgainAfterARestoreShowsTheBalloonAgain) {
    Open();
    Minimise();
    tray.doubleClick();
    QCoreApplication::processEvents();
    Minimise();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tray.balloons.size(), 2u);
    EXPECT_TRUE(AdvertTimer()->isActive());
}

TEST_F(TrayTest, WithoutATrayMinimisingLeavesAnOrdinaryMinimisedWindow) {
    tray.available = false;
    Open();
    Minimise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "still in the task bar";
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_FALSE(AdvertTimer()->isActive());
    EXPECT_FALSE(window->Tray().TrayWatch().isActive());
    // Restored through the task bar, it is the same window.
    window->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

// The tray is looked up at each minimise, not once at start-up. For the rounds true, false, true
// the balloon count goes 1, 1, 2. RestoreFromTray is called in every round, even when the window
// only sat in the task bar, and the asserts make sure each round begins from a normal, visible
// window.
TEST_F(TrayTest, TheTrayIsAskedForAtEveryMinimise) {
    Open();
    const bool availability[] = {true, false, true};
    std::size_t balloons = 0;
    for (bool available : availability) {
        SCOPED_TRACE(available);
        tray.available = available;
        Minimise();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->isVisible(), !available);
        EXPECT_EQ(AdvertTimer()->isActive(), available);
        balloons += available ? 1 : 0;
        EXPECT_EQ(tray.balloons.size(), balloons);
        window->Tray().RestoreFromTray();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
        ASSERT_FALSE(window->isMinimized());
    }
}

// CheckTrayStillThere is what the watch timer runs, called here directly instead of waiting for
// the timer.
TEST_F(TrayTest, WhenTheTrayGoesAwayTheWindowComesBackToTheTaskBar) {
    Open();
    Minimise();
    ASSERT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Tray().TrayWatch().isActive()) << "the tray is watched while in it";
    // The tray still there: nothing happens.
    window->Tray().CheckTrayStillThere();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(AdvertTimer()->isActive());

    // Once the tray is gone, the window returns minimised to the task bar, the advert timer and
    // the watch stop, and no new balloon appears.
    tray.available = false;
    window->Tray().CheckTrayStillThere();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(AdvertTimer()->isActive());
    EXPECT_FALSE(window->Tray().TrayWatch().isActive());
    EXPECT_EQ(tray.balloons.size(), 1u);
}

TEST_F(TrayTest, TheTrayMenuPopsUpBesideThePointerWhenTheButtonIsReleased) {
    Open();
    QMenu* menu = window->Menus().TrayMenu();
    ASSERT_TRUE(tray.menuRequest);
    EXPECT_FALSE(menu->isVisible());
    // The menu opens 3 px right of and below the pointer: a request at (200, 150) puts it at (203,
    // 153).
    tray.menuRequest(QPoint(200, 150));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(203, 153));
    menu->hide();
}

TEST_F(TrayTest, TheHistoryListMenuPopsUpOnTheReleaseBesideThePointer) {
    Open();
    QWidget* area = Form().historyList->viewport();
    QMenu* menu = window->Menus().HistoryMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items.append(action->text());
    }
    // The empty text is the separator between the selection items and the others.
    EXPECT_EQ(items, (QStringList{QStringLiteral("添加单号"), QStringLiteral("删除选中"), QString(),
                                  QStringLiteral("全选"), QStringLiteral("全不选")}));
    const QPoint at(40, 30);
    QTest::mousePress(area, Qt::RightButton, {}, at);
    EXPECT_FALSE(menu->isVisible()) << "not on the press";
    QTest::mouseRelease(area, Qt::RightButton, {}, at);
    EXPECT_TRUE(menu->isVisible());
    // The same 3 px offset applies here, measured from the release point mapped to screen
    // coordinates.
    EXPECT_EQ(menu->pos(), area->mapToGlobal(at) + QPoint(3, 3));
    menu->hide();
    // The left button opens nothing.
    QTest::mouseClick(area, Qt::LeftButton, {}, at);
    EXPECT_FALSE(menu->isVisible());
}

// The tray icon reports the press of the right button, maybe more than once while it is held;
// the menu comes once, on the release, wherever the pointer is then.
TEST(RightReleaseWaiterTest, OneReleaseIsHandedOnOnceHoweverOftenItWasAwaited) {
    QWidget area;
    area.resize(100, 100);
    area.show();
    // The window must be on screen before the synthetic mouse events, so that they reach it and
    // the coordinates mapped to the screen mean something.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    std::vector<QPoint> released;
    gui::RightReleaseWaiter waiter(
        [&released](const QPoint& pointer) { released.push_back(pointer); }, nullptr);

    QTest::mousePress(&area, Qt::RightButton, {}, QPoint(10, 10));
    // Awaiting twice during one press must not queue two deliveries; only one hand-on follows the
    // release.
    waiter.Wait();
    waiter.Wait();
    EXPECT_TRUE(waiter.IsWaiting());
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_TRUE(released.empty()) << "a left click is no right release";
    QTest::mouseRelease(&area, Qt::RightButton, {}, QPoint(20, 30));
    // The position handed on is that of the release, in screen coordinates, not that of the press
    // at (10, 10).
    EXPECT_EQ(released, std::vector<QPoint>{area.mapToGlobal(QPoint(20, 30))});
    EXPECT_FALSE(waiter.IsWaiting());

    // Nothing is awaited now: a later right click hands nothing on.
    QTest::mouseClick(&area, Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_EQ(released.size(), 1u);
}

}  // namespace
}  // namespace tamsel::test
