// "自动刷新" and "开机自动启动": their checks read from the hive and the autostart entry, and
// a toggle writes or removes them; the automatic refresh on its timer.

#include <QMenu>
#include <QTimer>

#include "WatchWindowFixture.h"
#include "core/settings/Autostart.h"
#include "core/util/RegistryAccess.h"
#include "core/watch/AutoRefreshSetting.h"
#include "support/TempDir.h"

namespace tamsel::test {
namespace {

using namespace std::chrono_literals;

class WatchSettingsTest : public WatchWindowFixture {
  protected:
    bool HiveSaysAutoRefresh() {
        const util::RegistryAccess registry(dir / "config" / "registry.reg", eventLoop);
        return watch::ReadAutoRefresh(registry);
    }
    std::filesystem::path Entry() { return dir / "config" / "autostart" / "tamsel.desktop"; }
};

TEST_F(WatchSettingsTest, AutoRefreshIsOnUntilSwitchedOffAndRemembered) {
    OpenWatched();
    QAction& item = Items().AutoRefresh();
    EXPECT_TRUE(item.isCheckable());
    EXPECT_TRUE(item.isChecked()) << "on by default";
    EXPECT_TRUE(Watch().AutoRefresh());
    EXPECT_TRUE(Watch().Timer().isActive());
    // The same item in the 设置 menu and the tray menu.
    EXPECT_TRUE(window->Menus().SettingsMenu()->actions().contains(&item));
    EXPECT_TRUE(window->Menus().TrayMenu()->actions().contains(&item));

    item.trigger();
    EXPECT_FALSE(item.isChecked());
    EXPECT_FALSE(Watch().AutoRefresh());
    EXPECT_FALSE(Watch().Timer().isActive());
    EXPECT_FALSE(HiveSaysAutoRefresh());

    // The next start reads it from the hive.
    OpenWatched();
    EXPECT_FALSE(Items().AutoRefresh().isChecked());
    EXPECT_FALSE(Watch().Timer().isActive());
    Items().AutoRefresh().trigger();
    EXPECT_TRUE(HiveSaysAutoRefresh());
    EXPECT_TRUE(Watch().Timer().isActive());
}

TEST_F(WatchSettingsTest, StartWithTheDesktopWritesAndRemovesTheEntry) {
    OpenWatched();
    QAction& item = Items().Autostart();
    EXPECT_TRUE(item.isEnabled());
    EXPECT_FALSE(item.isChecked());
    EXPECT_TRUE(window->Menus().SettingsMenu()->actions().contains(&item));

    item.trigger();
    EXPECT_TRUE(item.isChecked());
    ASSERT_TRUE(std::filesystem::exists(Entry()));
    const std::string text = TempDir::ReadFile(Entry());
    EXPECT_NE(text.find("Exec=/opt/tamsel/tamsel --tray"), std::string::npos) << text;

    item.trigger();
    EXPECT_FALSE(item.isChecked());
    EXPECT_FALSE(std::filesystem::exists(Entry()));

    // Changed behind the program's back: the menu shows the file's state when it opens.
    ASSERT_TRUE(settings::EnableAutostart(Entry(), "/opt/tamsel/tamsel").ok);
    EXPECT_FALSE(item.isChecked());
    Q_EMIT window->Menus().SettingsMenu()->aboutToShow();
    EXPECT_TRUE(item.isChecked());
    std::filesystem::remove(Entry());
    Q_EMIT window->Menus().SettingsMenu()->aboutToShow();
    EXPECT_FALSE(item.isChecked());
}

TEST_F(WatchSettingsTest, TheTimerRefreshesWhatIsDueAndKeepsTheSchedule) {
    service.emplace();
    gui::MainWindowServices services = WatchServices();
    // Noon of the day after the demo parcel's newest line: outside the night pause, the line
    // fresh. A number added while the program runs is due at once, unpaced here.
    const watch::WallTime noon = *watch::FromLocal({2024, 5, 8, 12, 0, 0});
    services.watch.clock = [noon] { return noon; };
    services.watch.rules.newcomerWait = 0s;
    services.watch.rules.startDelayMin = 0s;
    services.watch.rules.startDelayMax = 0s;
    services.watch.rules.gapMin = 0s;
    services.watch.rules.gapMax = 0s;
    window = std::make_unique<gui::MainWindow>(std::move(services));
    window->show();
    Settle();
    ASSERT_TRUE(WaitUntil([this] { return Watch().ToolTip().size() > 0; }));

    // No notification service on the bus here: the balloon tells the change.
    StoreRecord("ZJS000000001", G("宅急送"));
    ASSERT_TRUE(WaitUntil([this] { return !Records()[0].times.empty(); }))
        << "the timer never refreshed the parcel";
    ASSERT_TRUE(WaitUntil([this] { return tray.balloons.size() == 1; }));
    EXPECT_EQ(tray.balloons[0].title, QStringLiteral("宅急送 ZJS000000001"));
    // The schedule went to watch.ini, and the next refresh is a fresh interval away.
    EXPECT_TRUE(WaitUntil([this] { return std::filesystem::exists(dir / "state" / "watch.ini"); }));
    const auto due = Watch().Planner().NextDue(noon);
    ASSERT_TRUE(due.has_value());
    EXPECT_GE(due->when, noon + 2h);
    EXPECT_FALSE(Watch().Timer().isActive() && Watch().Timer().remainingTime() < 60'000);
}

}  // namespace
}  // namespace tamsel::test
