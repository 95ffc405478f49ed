// The main window's web pane against the vendor's pages on 127.0.0.1: it loads "RE100.htm"
// once the window is shown, mutes the navigation click until then, never lets the right
// button reach the page, follows left clicks; and the tray timer's tick opens the pop-up.

#include <sys/stat.h>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <optional>

#include "VendorPages.h"
#include "app/MainWindowFixture.h"
#include "core/settings/NavigationSound.h"
#include "core/settings/ProgramKey.h"
#include "gui/webpane/PopupPaneWindow.h"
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

    // The window with a real browser in its pane, not shown yet.
    gui::MainWindow& Build(bool browserPane = true) {
        auto services = Services();
        services.vendorBase = pages.Base();
        services.registryHive = Hive();
        if (browserPane) {
            services.makeWebPane = [](QWidget* parent) -> QWidget* {
                return new gui::WebPaneHost(parent);
            };
        }
        window = std::make_unique<gui::MainWindow>(std::move(services));
        return *window;
    }

    gui::WebPaneHost& Host() { return *Find<gui::WebPaneHost>(QStringLiteral("彗星网页框_ALI")); }
    // The browser in the pane, which the start-up has made.
    QWebEngineView& Pane() {
        EXPECT_NE(Host().MadeBrowser(), nullptr) << "the pane's browser has not been made";
        return Host().Browser();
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
    util::RegistryAccess registry{Hive(), eventLoop};
};

TEST_F(MainPaneTest, LoadsTheVendorsPageOnceTheWindowIsShown) {
    Build();
    QSignalSpy loads(&Host(), &gui::WebPaneHost::loadFinished);
    QTest::qWait(200);
    // Nothing before the window shows: not even a browser.
    EXPECT_FALSE(pages.WasAsked("/RE100.htm"));
    EXPECT_EQ(Host().MadeBrowser(), nullptr);

    window->show();
    ASSERT_TRUE(WaitForLoads(loads, 1));
    EXPECT_TRUE(loads.at(0).at(0).toBool());
    EXPECT_EQ(Pane().url(), pages.Url("/RE100.htm"));
    EXPECT_EQ(RunScript(Pane(), QStringLiteral("document.title")).toString(), u"RE100");
    EXPECT_EQ(Host().geometry(), QRect(0, 402, 759, 150));
    EXPECT_EQ(Pane().geometry(), QRect(0, 0, 759, 150));
    Settle();
    SaveScreenshot(*window, QStringLiteral("main-window-with-pane"));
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
