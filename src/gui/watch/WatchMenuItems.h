#pragma once
// The watch's menu items: "全部刷新" (文件 menu and tray menu), "自动刷新" (设置 menu and tray
// menu, checkable, remembered in the hive) and "开机自动启动" (设置 menu, checkable: the
// autostart entry, its state read from the file whenever the menu opens).

#include <QObject>
#include <filesystem>

#include "core/platform/MessageBoxes.h"
#include "core/util/RegistryAccess.h"

class QAction;
class QMenu;

namespace tamsel::gui {

class WatchController;

class WatchMenuItems final : public QObject {
    Q_OBJECT
  public:
    // `autostartEntry` and `program` empty: 开机自动启动 shows, disabled.
    WatchMenuItems(WatchController& watch, util::RegistryAccess registry,
                   std::filesystem::path autostartEntry, std::filesystem::path program,
                   platform::MessageBoxes& boxes, QObject* parent);

    // Puts the items into the window's menus: "全部刷新" before 文件's last item, "自动刷新"
    // and "开机自动启动" at the end of 设置, both watch items before the tray menu's last item.
    void AddTo(QMenu& fileMenu, QMenu& settingsMenu, QMenu& trayMenu);

    QAction& RefreshAll() { return *refreshAll_; }
    QAction& AutoRefresh() { return *autoRefresh_; }
    QAction& Autostart() { return *autostart_; }

    // The check of "开机自动启动" from the entry as it is now (also on each opening of 设置).
    void ReadAutostart();

  private:
    void SetAutoRefresh(bool on);
    void SetAutostart(bool on);

    WatchController& watch_;
    util::RegistryAccess registry_;
    std::filesystem::path autostartEntry_;
    std::filesystem::path program_;
    platform::MessageBoxes& boxes_;
    QAction* refreshAll_;
    QAction* autoRefresh_;
    QAction* autostart_;
};

}  // namespace tamsel::gui
