// The tray icon: shown at start-up, minimising into it and restoring from it.

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "MainWindowFixture.h"
#include "gui/app/MainMenus.h"
#include "gui/app/TrayController.h"

namespace tamsel::test {
namespace {

class TrayTest : public MainWindowFixture {
  protected:
    void Minimise() {
        window->showMinimized();
        QCoreApplication::processEvents();
    }
    QTimer* AdvertTimer() { return Find<QTimer>(QStringLiteral("时钟广告")); }
};

TEST_F(TrayTest, IconShowsAtStartUpWithTheWindowsTitleAndIcon) {
    Open();
    EXPECT_GE(tray.shows, 1);
    EXPECT_EQ(tray.toolTip, window->windowTitle());
    EXPECT_TRUE(tray.hasIcon);
    ASSERT_NE(AdvertTimer(), nullptr);
    EXPECT_FALSE(AdvertTimer()->isActive());
    EXPECT_TRUE(tray.balloons.empty());
}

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
    EXPECT_EQ(tray.toolTip, window->windowTitle());
}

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
    QAction* show = window->Menus().TrayMenu()->actions().at(2);
    ASSERT_EQ(show->text(), QStringLiteral("显示(&X)"));
    show->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), before);
    EXPECT_FALSE(AdvertTimer()->isActive());
}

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

}  // namespace
}  // namespace tamsel::test
