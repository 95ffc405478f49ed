#pragma once
// The tray side of the main window: the icon with its menu, minimising into the tray with a
// balloon, restoring from it, and the timer `时钟广告` that runs while the window is away.

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "gui/app/TrayIcon.h"

class QMenu;
class QTimer;
class QWidget;

namespace tamsel::gui {

class TrayController final : public QObject {
    Q_OBJECT
  public:
    // 30 minutes, the interval of `时钟广告` while the window sits in the tray.
    static constexpr int kAdvertIntervalMs = 1'800'000;
    static constexpr int kBalloonTimeoutMs = 3000;
    // A notice in the balloon stays longer: it is read, not glanced at.
    static constexpr int kNoticeTimeoutMs = 10000;
    // How often the tray is looked for while the window sits in it.
    static constexpr int kTrayWatchIntervalMs = 2000;

    // `menu` pops up on the right button; `window` is the main window.
    TrayController(std::unique_ptr<TrayIcon> icon, QWidget& window, QMenu* menu);
    ~TrayController() override;

    // Start-up: the icon shows with the window's icon, and the window's title as tooltip until
    // SetToolTip gives another.
    void ShowIcon();
    // The tooltip from now on (the parcels' counts); the icon keeps showing as it does.
    void SetToolTip(const QString& text);
    // A balloon on the icon, such as a notice when the desktop shows none of its own. A click
    // on it runs `opened` (once), as long as no other balloon has replaced it.
    void ShowBalloon(const QString& title, const QString& text, std::function<void()> opened = {});
    // The window has become minimised: hide it, start the timer, show the balloon. Without a
    // tray it stays an ordinary minimised window in the task bar, and nothing else happens.
    void MinimiseToTray();
    // A start into the tray (--tray): the window, never shown yet, stays away in the tray as if
    // minimised into it, without the balloon. Without a tray it starts minimised in the task
    // bar instead.
    void StartInTray();
    // While the window is in the tray: when the tray has gone, the window comes back to the
    // task bar, minimised, and the timer stops. Run by a timer; public for tests.
    void CheckTrayStillThere();
    // Double-click or "显示(&X)": the window comes back where it was, the timer stops.
    void RestoreFromTray();

    QTimer& AdvertTimer() { return *timer_; }
    QTimer& TrayWatch() { return *trayWatch_; }

  private:
    std::unique_ptr<TrayIcon> icon_;
    QWidget& window_;
    QTimer* timer_;
    QTimer* trayWatch_;
    std::optional<QPoint> formerPosition_;
    QString toolTip_;
    bool shown_ = false;  // ShowIcon has run
    // What a click on the balloon shown last does; nothing for the one of minimising.
    std::function<void()> balloonOpened_;
};

}  // namespace tamsel::gui
