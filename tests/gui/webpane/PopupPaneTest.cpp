// `PopupPaneWindow` and the tray timer's launcher: the window's place, controls and page, its
// close button, its context menu (kept), and one pop-up at a time.

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>
#include <memory>

#include "PaneProbes.h"
#include "VendorPages.h"
#include "gui/browser/BrowserPaneMaker.h"
#include "gui/browser/PopupPaneWindow.h"
#include "gui/webpane/PopupPaneLauncher.h"

namespace tamsel::test {
namespace {

using gui::PopupPaneWindow;

// The screen most tests use; PlaceOn puts the pop-up at (721, 486) on it.
const QRect kScreen1024(0, 0, 1024, 768);

// Counts the PopupPaneWindow top-level widgets that exist, shown or not; a closed window is
// counted until the event loop deletes it, so tests wait for the count to drop.
int CountPopups() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<PopupPaneWindow*>(widget) != nullptr;
    }
    return count;
}

// Each case expects the corner 303 pixels left of the screen's right edge and 282 above its
// bottom: 1024 − 303 = 721 and 768 − 282 = 486, and on the screen starting at x 1024, 2304 − 303 =
// 2001.
TEST(PopupPanePlace, BottomRightAboveTheTaskbar) {
    const struct {
        QRect screen;
        QPoint place;
    } cases[] = {
        {kScreen1024, {721, 486}},
        {QRect(0, 0, 1920, 1080), {1617, 798}},
        {QRect(1024, 0, 1280, 1024), {2001, 742}},  // a screen right of another
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopupPaneWindow::PlaceOn(c.screen), c.place);
    }
}

class PopupPaneTest : public testing::Test {
  protected:
    // With WA_DeleteOnClose off, closing never deletes a window that the unique_ptr also deletes.
    // The spy is attached before control returns to the event loop, so the first loadFinished
    // cannot be missed.
    std::unique_ptr<PopupPaneWindow> Open() {
        auto popup = std::make_unique<PopupPaneWindow>(pages.Url("/mama.htm"), kScreen1024);
        popup->setAttribute(Qt::WA_DeleteOnClose, false);  // the test owns it
        loads = std::make_unique<QSignalSpy>(popup->pane, &QWebEngineView::loadFinished);
        popup->show();
        return popup;
    }
    // True once the pane has reported one finished load, waiting at most kBrowserWait (60 seconds)
    // with the event loop running.
    bool Loaded() {
        return QTest::qWaitFor([this] { return loads->count() > 0; }, int(kBrowserWait.count()));
    }

    // Each test gets its own server on a fresh port, so requests recorded by one test never show
    // in another.
    VendorPages pages;
    std::unique_ptr<QSignalSpy> loads;
};

TEST_F(PopupPaneTest, OpensAt721And486OnA1024By768ScreenWithTheVendorsPage) {
    auto popup = Open();
    EXPECT_EQ(popup->pos(), QPoint(721, 486));
    EXPECT_EQ(popup->size(), QSize(301, 252));
    EXPECT_TRUE(popup->windowTitle().trimmed().isEmpty());
    EXPECT_FALSE(popup->windowTitle().isEmpty()) << "an empty title shows the program's name";
    EXPECT_EQ(popup->parentWidget(), nullptr);
    EXPECT_TRUE(popup->isWindow());
    EXPECT_FALSE(popup->isModal());
    EXPECT_EQ(popup->pane->objectName(), u"超文本浏览框1");
    // The pane starts one pixel outside the window's top-left corner and, at 358 by 319, reaches
    // past the 301-by-252 window, which clips it.
    EXPECT_EQ(popup->pane->geometry(), QRect(-1, -1, 358, 319));
    EXPECT_EQ(popup->closeButton->objectName(), u"图形按钮1");
    // The button's right edge is at 284 + 16 = 300, the last column of the 301-pixel-wide window.
    EXPECT_EQ(popup->closeButton->geometry(), QRect(284, 1, 16, 16));
    EXPECT_FALSE(popup->closeButton->icon().isNull());
    EXPECT_TRUE(popup->closeButton->isVisible());

    ASSERT_TRUE(Loaded());
    // loadFinished's argument says whether the load succeeded.
    EXPECT_TRUE(loads->at(0).at(0).toBool());
    EXPECT_EQ(popup->pane->url(), pages.Url("/mama.htm"));
    EXPECT_TRUE(pages.WasAsked("/mama.htm"));
    EXPECT_EQ(RunScript(*popup->pane, QStringLiteral("document.title")).toString(), u"mama");
    SaveScreenshot(*popup, QStringLiteral("popup-pane"));
}

TEST_F(PopupPaneTest, ItsCloseButtonClosesAndDestroysIt) {
    // Here WA_DeleteOnClose stays as the window sets it, so the window deletes itself after the
    // click; the QPointer turns null then, and the wait lets the event loop carry out the deferred
    // deletion.
    QPointer<PopupPaneWindow> popup = new PopupPaneWindow(pages.Url("/mama.htm"), kScreen1024);
    popup->show();
    QTest::mouseClick(popup->closeButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&popup] { return popup.isNull(); }, 10'000));
}

TEST_F(PopupPaneTest, ItsPaneKeepsTheContextMenu) {
    auto popup = Open();
    ASSERT_TRUE(Loaded());
    // A right click at (100, 100) lands in the page's text area: the page must see one press of
    // button 2 and one contextmenu event, and a menu must open.
    Click(*popup->pane, Qt::RightButton, {100, 100});
    EXPECT_TRUE(WaitForPopupMenu(true, kBrowserWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ContextMenus(*popup->pane) == 1; },
                                int(kBrowserWait.count())));
    EXPECT_EQ(PressedButtons(*popup->pane), std::vector<int>{2});
    // Closing the open menu keeps it from taking the clicks of the next test.
    if (QWidget* menu = QApplication::activePopupWidget()) {
        menu->close();
    }
}

TEST_F(PopupPaneTest, TicksOpenOnePopupAtATimeWhileTheWindowIsAway) {
    QWidget mainWindow;  // hidden, as in the tray
    gui::BrowserPaneMaker maker;
    // The maker function is asked again on each tick, as the last test counts.
    auto launcher = std::make_unique<gui::PopupPaneLauncher>(
        mainWindow, pages.Url("/mama.htm"), [] { return kScreen1024; },
        [&maker] { return &maker; });
    launcher->Tick();
    // The launcher or the window itself may delete the pop-up; the QPointer turns null when that
    // happens.
    QPointer<PopupPaneWindow> first = qobject_cast<PopupPaneWindow*>(launcher->Current());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), QPoint(721, 486));
    launcher->Tick();
    EXPECT_EQ(launcher->Current(), static_cast<QWidget*>(first.data()));
    EXPECT_EQ(CountPopups(), 1);

    // A minimised pop-up comes back on the next tick.
    first->showMinimized();
    // Lets the minimise take effect before the tick looks at the window.
    QCoreApplication::processEvents();
    launcher->Tick();
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(CountPopups(), 1);

    // Once closed, the next tick opens a new one.
    first->close();
    // Current() turns null once the closed window is deleted.
    ASSERT_TRUE(QTest::qWaitFor([&first] { return first.isNull(); }, 10'000));
    EXPECT_EQ(launcher->Current(), nullptr);
    launcher->Tick();
    EXPECT_NE(launcher->Current(), nullptr);
    EXPECT_EQ(CountPopups(), 1);

    // While the main window is shown, a tick opens nothing; the launcher takes its pop-up along.
    launcher->Current()->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return CountPopups() == 0; }, 10'000));
    mainWindow.show();
    launcher->Tick();
    EXPECT_EQ(CountPopups(), 0);
    mainWindow.hide();
    launcher->Tick();
    ASSERT_EQ(CountPopups(), 1);
    // Destroying the launcher removes its open pop-up at once, without waiting for the event loop.
    launcher.reset();
    EXPECT_EQ(CountPopups(), 0);
}

// When the maker function returns nullptr, every tick asks it again and opens no window, so the
// page is never requested.
TEST_F(PopupPaneTest, WithoutABrowserModuleTicksOpenNothing) {
    QWidget mainWindow;  // hidden, as in the tray
    int asked = 0;
    gui::PopupPaneLauncher launcher(
        mainWindow, pages.Url("/mama.htm"), [] { return kScreen1024; },
        [&asked]() -> gui::BrowserPanes* {
            ++asked;
            return nullptr;
        });
    launcher.Tick();
    launcher.Tick();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(launcher.Current(), nullptr);
    EXPECT_EQ(CountPopups(), 0);
    EXPECT_FALSE(pages.WasAsked("/mama.htm"));
}

}  // namespace
}  // namespace tamsel::test
