/*
 * Makes the watch's three menu actions and keeps each in step with what it controls. 全部刷新 goes
 * straight to the controller's RefreshAll. 自动刷新 tells the controller and writes the hive. 开机自动启动
 * enables or disables the autostart entry. The checks come from stored state: 自动刷新 from the hive
 * at construction, and 开机自动启动 from the entry at construction, after each change and on each
 * opening of the settings menu. A setting that cannot be stored is reported in an error message
 * box.
 */
#include "gui/watch/WatchMenuItems.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include "core/settings/Autostart.h"
#include "core/watch/AutoRefreshSetting.h"
#include "gui/common/QtText.h"
#include "gui/watch/WatchController.h"

namespace tamsel::gui {
namespace {

// The message box is given GBK text, so the text is converted first; every message sent through
// here shows as an error.
void Tell(platform::MessageBoxes& boxes, const QString& text) {
    platform::Message message;
    message.text = ToGbk(text);
    message.icon = platform::MessageIcon::Error;
    boxes.Show(message);
}

}  // namespace

// The actions are children of this object, and each one's object name is its label, so it can be
// looked up by that name.
WatchMenuItems::WatchMenuItems(WatchController& watch, util::RegistryAccess registry,
                               std::filesystem::path autostartEntry, std::filesystem::path program,
                               platform::MessageBoxes& boxes, QObject* parent)
    : QObject(parent),
      watch_(watch),
      registry_(std::move(registry)),
      autostartEntry_(std::move(autostartEntry)),
      program_(std::move(program)),
      boxes_(boxes),
      refreshAll_(new QAction(QStringLiteral("全部刷新"), this)),
      autoRefresh_(new QAction(QStringLiteral("自动刷新"), this)),
      autostart_(new QAction(QStringLiteral("开机自动启动"), this)) {
    refreshAll_->setObjectName(QStringLiteral("全部刷新"));
    autoRefresh_->setObjectName(QStringLiteral("自动刷新"));
    autostart_->setObjectName(QStringLiteral("开机自动启动"));
    connect(refreshAll_, &QAction::triggered, &watch_, &WatchController::RefreshAll);

    autoRefresh_->setCheckable(true);
    autoRefresh_->setChecked(watch::ReadAutoRefresh(registry_));
    // Connected to triggered, not toggled: only a user's click writes the setting, while a
    // setChecked from code writes nothing.
    connect(autoRefresh_, &QAction::triggered, this, &WatchMenuItems::SetAutoRefresh);

    autostart_->setCheckable(true);
    // Disabled when either path is empty; ReadAutostart then shows it unchecked without touching
    // the file system.
    autostart_->setEnabled(!autostartEntry_.empty() && !program_.empty());
    ReadAutostart();
    connect(autostart_, &QAction::triggered, this, &WatchMenuItems::SetAutostart);
}

void WatchMenuItems::AddTo(QMenu& fileMenu, QMenu& settingsMenu, QMenu& trayMenu) {
    // With the finding and querying items at the top: before the first separator, or the last
    // item of a menu without one.
    QAction* fileBefore = fileMenu.actions().isEmpty() ? nullptr : fileMenu.actions().back();
    // The loop stops at the first separator, so 全部刷新 goes above it. Without one, fileBefore stays
    // the last action and the item goes just before it. In an empty menu it is nullptr, which
    // appends.
    for (QAction* action : fileMenu.actions()) {
        if (action->isSeparator()) {
            fileBefore = action;
            break;
        }
    }
    fileMenu.insertAction(fileBefore, refreshAll_);

    settingsMenu.addSeparator();
    settingsMenu.addAction(autoRefresh_);
    settingsMenu.addAction(autostart_);
    // The entry can change outside the program, so the check is read again each time the menu
    // opens.
    connect(&settingsMenu, &QMenu::aboutToShow, this, &WatchMenuItems::ReadAutostart);

    // For example, a tray menu of [显示, 退出] becomes [显示, separator, 全部刷新, 自动刷新, separator, 退出]. An
    // empty menu gives nullptr, and every insertion appends.
    QAction* trayLast = trayMenu.actions().isEmpty() ? nullptr : trayMenu.actions().back();
    trayMenu.insertSeparator(trayLast);
    trayMenu.insertAction(trayLast, refreshAll_);
    trayMenu.insertAction(trayLast, autoRefresh_);
    trayMenu.insertSeparator(trayLast);
}

void WatchMenuItems::ReadAutostart() {
    // Signals stay blocked while the check is set, so listeners do not take this read for a change
    // by the user.
    const QSignalBlocker quiet(autostart_);
    autostart_->setChecked(!autostartEntry_.empty() &&
                           settings::IsAutostartEnabled(autostartEntry_));
}

void WatchMenuItems::SetAutoRefresh(bool on) {
    // The controller follows the click first, so the refresh switches even when the write fails;
    // only the value stored for the next start differs.
    watch_.SetAutoRefresh(on);
    if (!watch::WriteAutoRefresh(registry_, on)) {
        Tell(boxes_, QStringLiteral("无法保存“自动刷新”的设置，下次启动时它将恢复原样。"));
    }
}

void WatchMenuItems::SetAutostart(bool on) {
    const settings::AutostartResult result =
        on ? settings::EnableAutostart(autostartEntry_, program_)
           : settings::DisableAutostart(autostartEntry_);
    // On failure, the ReadAutostart below also returns the check to the entry's real state.
    if (!result.ok) {
        Tell(boxes_, QStringLiteral("无法%1开机自动启动：%2")
                         .arg(on ? QStringLiteral("设置") : QStringLiteral("取消"),
                              QString::fromStdString(result.detail)));
    }
    ReadAutostart();  // the check shows what the file says now
}

}  // namespace tamsel::gui
