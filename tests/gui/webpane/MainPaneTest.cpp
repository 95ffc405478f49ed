// The main window's web pane against the vendor's pages on 127.0.0.1: it loads "RE100.htm"
// once the window is shown, in a window of its own embedded into the pane (the main window
// keeps its native window and stays off the OpenGL path), mutes the navigation click until
// then, never lets the right button reach the page, follows left clicks; and the tray timer's
// tick opens the pop-up. Without a browser module the pane says why it is empty.

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <optional>

#include "PaneProbes.h"
#include "VendorPages.h"
#include "app/MainWindowFixture.h"
#include "core/settings/NavigationSound.h"
#include "core/settings/ProgramKey.h"
#include "gui/browser/BrowserPaneMaker.h"
#include "gui/browser/PopupPaneWindow.h"
#include "gui/webpane/WebPaneHost.h"

namespace tamsel::test {
namespace {

using settings::kNavigatingSoundKey;

struct Sound {
    std::string path;
    int type;
    bool operator==(const Sound&) const = default;
};

void PrintTo(const Sound& s, std::ostream* out) {
    *out << '"' << s.path << "\" type " << s.type;
}

int CountPopups() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += qobject_cast<gui::PopupPaneWindow*>(widget) != nullptr;
    }
    return count;
}

class MainPaneTest : public MainWindowFixture {
  protected:
    std::filesystem::path Hive() const { return dir / "config" / "tamsel" / "registry.reg"; }

    // The window with a real browser in its pane (or a plain widget there), not shown yet.
    // The browser module's panes come from `browserPanes`.
    gui::MainWindow& Build(bool browserPane = true) {
        auto services = Services();
        services.vendorBase = pages.Base();
        services.registryHive = Hive();
        if (browserPane) {
            services.makeWebPane = [](QWidget* parent) -> QWidget* {
                return new gui::WebPaneHost(parent);
            };
        }
        services.browserPanes = [this] { return browserPanes; };
        window = std::make_unique<gui::MainWindow>(std::move(services));
        return *window;
    }

    gui::WebPaneHost& Host() { return *Find<gui::WebPaneHost>(QStringLiteral("彗星网页框_ALI")); }
    // The browser in the pane, which the start-up has made.
    QWebEngineView& Pane() {
        QWidget* browser = Host().Browser();
        EXPECT_NE(browser, nullptr) << "the pane's browser has not been made";
        return *browser->findChild<QWebEngineView*>();
    }

    // The window as it shows: the browser draws in a window of its own over the pane.
    QPixmap Picture() {
        QPixmap picture = window->grab();
        QPainter painter(&picture);
        painter.drawPixmap(Host().mapTo(window.get(), QPoint(0, 0)), Host().Browser()->grab());
        return picture;
    }

    // Waits until the pane has finished loading `count` pages in all.
    bool WaitForLoads(QSignalSpy& loads, int count) {
        return QTest::qWaitFor([&] { return loads.count() >= count; }, int(kBrowserWait.count()));
    }

    std::optional<Sound> CurrentSound() {
        int type = -1;
        const std::string path = registry.ReadValue(kNavigatingSoundKey, "", type);
        return type == -1 ? std::nullopt : std::optional<Sound>(Sound{path, type});
    }

    ino_t HiveInode() const {
        struct stat info {};
        return ::stat(Hive().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    VendorPages pages;
    gui::BrowserPaneMaker maker;
    gui::BrowserPanes* browserPanes = &maker;
    util::RegistryAccess registry{Hive(), eventLoop};
};

TEST_F(MainPaneTest, LoadsTheVendorsPageOnceTheWindowIsShown) {
    Build();
    QSignalSpy loads(&Host(), &gui::WebPaneHost::loadFinished);
    QTest::qWait(200);
    // Nothing before the window shows: not even a browser.
    EXPECT_FALSE(pages.WasAsked("/RE100.htm"));
    EXPECT_EQ(Host().Browser(), nullptr);

    window->show();
    ASSERT_TRUE(WaitForLoads(loads, 1));
    EXPECT_TRUE(loads.at(0).at(0).toBool());
    EXPECT_EQ(Pane().url(), pages.Url("/RE100.htm"));
    EXPECT_EQ(RunScript(Pane(), QStringLiteral("document.title")).toString(), u"RE100");
    EXPECT_EQ(Host().geometry(), QRect(0, 402, 759, 150));
    EXPECT_EQ(Pane().geometry(), QRect(0, 0, 759, 150));
    EXPECT_EQ(Host().Browser()->size(), QSize(759, 150));
    Settle();
    SaveScreenshot(Picture(), QStringLiteral("main-window-with-pane"));
}

// The browser draws in a native window of its own, embedded into the pane: the main window,
// shown before the browser engine has even started, keeps its native window (a window that
// gains an OpenGL widget later is made anew; on X11 it vanishes and comes back with a new id).
TEST_F(MainPaneTest, TheBrowserHasAWindowOfItsOwnInsideThePane) {
    Build();
    QSignalSpy loads(&Host(), &gui::WebPaneHost::loadFinished);
    window->show();
    ASSERT_NE(window->windowHandle(), nullptr);
    const WId shown = window->winId();

    ASSERT_TRUE(WaitForLoads(loads, 1));
    EXPECT_EQ(window->winId(), shown);
    QWidget* browser = Host().Browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isWindow());
    EXPECT_EQ(browser->parentWidget(), nullptr);
    ASSERT_NE(browser->windowHandle(), nullptr);
    bool insideTheWindow = false;
    for (QWindow* up = browser->windowHandle()->parent(); up != nullptr; up = up->parent()) {
        insideTheWindow = insideTheWindow || up == window->windowHandle();
    }
    EXPECT_TRUE(insideTheWindow);
    EXPECT_TRUE(Pane().isVisible());

    // It goes with the pane.
    QPointer<QWidget> alive(browser);
    window.reset();
    EXPECT_TRUE(alive.isNull());
}

// A copy without its browser module: the window works, the pane says why it shows no page,
// nothing asks for the vendor's page, the click is never muted and no pop-up opens.
TEST_F(MainPaneTest, WithoutABrowserModuleThePaneSaysWhyAndTheClickIsLeftAlone) {
    const Sound sound{"%SystemRoot%\\Media\\Windows Navigation Start.wav", 2};
    ASSERT_TRUE(registry.WriteValue(kNavigatingSoundKey, "", sound.path, sound.type));
    const ino_t inode = HiveInode();
    browserPanes = nullptr;
    Build();
    window->show();
    QTest::qWait(500);
    EXPECT_EQ(Host().Browser(), nullptr);
    auto* note = Host().findChild<QLabel*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr) << "the pane does not say why it is empty";
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), u"网页模块 tamsel-browser.so 未能载入，这里不显示网页。");
    EXPECT_EQ(note->geometry().intersected(Host().rect()), note->geometry());
    EXPECT_FALSE(pages.WasAsked("/RE100.htm"));
    EXPECT_EQ(CurrentSound(), sound);
    EXPECT_EQ(HiveInode(), inode);

    auto* timer = Find<QTimer>(QStringLiteral("时钟广告"));
    ASSERT_NE(timer, nullptr);
    window->showMinimized();
    QCoreApplication::processEvents();
    timer->setInterval(50);
    QTest::qWait(300);
    EXPECT_EQ(CountPopups(), 0);
    EXPECT_FALSE(pages.WasAsked("/mama.htm"));
    tray.doubleClick();
}

TEST_F(MainPaneTest, TheNavigationClickIsMutedUntilTheFirstPageHasLoaded) {
    const struct {
        const char* what;
        std::optional<Sound> before, whileLoading, after;
    } cases[] = {
        {"expandable path", Sound{"%SystemRoot%\\Media\\Windows Navigation Start.wav", 2},
         Sound{"%SystemRoot%\\Media\\Windows Navigation Start.wav1", 2},
         Sound{"%SystemRoot%\\Media\\Windows Navigation Start.wav", 2}},
        {"path ending in 1", Sound{"C:\\beep1", 2}, Sound{"C:\\beep1", 2}, Sound{"C:\\beep1", 2}},
        {"no sound", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "config");
        if (c.before) {
            ASSERT_TRUE(
                registry.WriteValue(kNavigatingSoundKey, "", c.before->path, c.before->type));
        }
        pages.HoldMainPage();
        Build();
        QSignalSpy loads(&Host(), &gui::WebPaneHost::loadFinished);
        window->show();
        // The page is asked for after the click was muted.
        ASSERT_TRUE(QTest::qWaitFor([this] { return pages.WasAsked("/RE100.htm"); },
                                    int(kBrowserWait.count())));
        EXPECT_EQ(CurrentSound(), c.whileLoading);
        pages.ReleaseMainPage();
        ASSERT_TRUE(WaitForLoads(loads, 1));
        EXPECT_EQ(CurrentSound(), c.after);

        // A later page (a followed link) changes nothing and writes nothing.
        const ino_t inode = HiveInode();
        Click(Pane(), Qt::LeftButton, {50, 30});
        ASSERT_TRUE(WaitForLoads(loads, 2));
        EXPECT_EQ(Pane().url(), pages.Url("/next.htm"));
        EXPECT_EQ(CurrentSound(), c.after);
        EXPECT_EQ(HiveInode(), inode);
        EXPECT_EQ(std::filesystem::exists(dir / "config"), c.before.has_value());
        window.reset();
        pages.ForgetRequests();
    }
}

// The program ends through the exit confirmation before the pane's first page has loaded: the
// click is restored all the same, when the window goes with the program (main() returns once
// the event loop has ended). A path that ended in "1" of its own is never written.
TEST_F(MainPaneTest, AnExitBeforeTheFirstPageHasLoadedRestoresTheClick) {
    const struct {
        const char* what;
        Sound before, whileLoading;
    } cases[] = {
        {"expandable path", Sound{"%SystemRoot%\\Media\\Windows Navigation Start.wav", 2},
         Sound{"%SystemRoot%\\Media\\Windows Navigation Start.wav1", 2}},
        {"plain path", Sound{"C:\\click.wav", 1}, Sound{"C:\\click.wav1", 1}},
        {"path ending in 1", Sound{"C:\\beep1", 2}, Sound{"C:\\beep1", 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "config");
        ASSERT_TRUE(registry.WriteValue(kNavigatingSoundKey, "", c.before.path, c.before.type));
        const ino_t inodeBefore = HiveInode();
        pages.HoldMainPage();
        Build();
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return pages.WasAsked("/RE100.htm"); },
                                    int(kBrowserWait.count())));
        EXPECT_EQ(CurrentSound(), c.whileLoading);

        // Cancel keeps the program, and the click muted.
        boxes.AnswerNext(platform::MessageResult::Cancel);
        window->close();
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_EQ(CurrentSound(), c.whileLoading);

        boxes.AnswerNext(platform::MessageResult::Ok);
        window->close();
        EXPECT_EQ(exitCodes, std::vector<int>{0});
        window.reset();
        EXPECT_EQ(CurrentSound(), c.before);
        EXPECT_FALSE(registry.Exists(settings::kProgramKey, settings::kMutedSoundValue));
        if (c.before == c.whileLoading) {
            EXPECT_EQ(HiveInode(), inodeBefore);  // never written
        }
        pages.ReleaseMainPage();
        pages.ForgetRequests();
        exitCodes.clear();
        boxes.shown.clear();
    }
}

TEST_F(MainPaneTest, TheRightButtonNeverReachesThePageWhileLeftClicksFollowLinks) {
    Build();
    QSignalSpy loads(&Host(), &gui::WebPaneHost::loadFinished);
    window->show();
    ASSERT_TRUE(WaitForLoads(loads, 1));

    Click(Pane(), Qt::RightButton, {150, 100});
    Click(Pane(), Qt::RightButton, {50, 30});  // on the link
    // Input reaches the page in order: once this left click is seen, so would the right ones.
    Click(Pane(), Qt::LeftButton, {150, 100});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !PressedButtons(Pane()).empty(); },
                                int(kBrowserWait.count())));
    EXPECT_EQ(PressedButtons(Pane()), std::vector<int>{0});
    EXPECT_EQ(ContextMenus(Pane()), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Pane().url(), pages.Url("/RE100.htm"));

    Click(Pane(), Qt::LeftButton, {50, 30});
    ASSERT_TRUE(WaitForLoads(loads, 2));
    EXPECT_EQ(Pane().url(), pages.Url("/next.htm"));
}

TEST_F(MainPaneTest, TrayTimerTicksOpenOnePopupWhileTheWindowIsInTheTray) {
    Build(false);
    window->show();
    Settle();
    auto* timer = Find<QTimer>(QStringLiteral("时钟广告"));
    ASSERT_NE(timer, nullptr);
    QSignalSpy ticks(timer, &QTimer::timeout);

    window->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(timer->isActive());
    timer->setInterval(100);  // instead of half an hour
    ASSERT_TRUE(QTest::qWaitFor([] { return CountPopups() == 1; }, int(kBrowserWait.count())));
    const int ticksAtOpen = int(ticks.count());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= ticksAtOpen + 2; }, 10'000));
    EXPECT_EQ(CountPopups(), 1);

    gui::PopupPaneWindow* popup = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<gui::PopupPaneWindow*>(widget)) {
            popup = p;
        }
    }
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->pos(),
              gui::PopupPaneWindow::PlaceOn(QGuiApplication::primaryScreen()->geometry()));
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return pages.WasAsked("/mama.htm"); }, int(kBrowserWait.count())));

    // Back from the tray: the timer stops and no further pop-up comes.
    tray.doubleClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(timer->isActive());
    popup->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return CountPopups() == 0; }, 10'000));
}

}  // namespace
}  // namespace tamsel::test
