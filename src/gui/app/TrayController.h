#pragma once
// The tray side of the main window: the icon with its menu, minimising into the tray with a
// balloon, restoring from it, and the timer `时钟广告` that runs while the window is away.

#include <QObject>
#include <QPoint>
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

    // `menu` pops up on the right button; `window` is the main window.
    TrayController(std::unique_ptr<TrayIcon> icon, QWidget& window, QMenu* menu);
    ~TrayController() override;

    // Start-up: the icon shows with the window's title as tooltip and the window's icon.
    void ShowIcon();
    // The window has become minimised: hide it, start the timer, show the balloon.
    void MinimiseToTray();
    // Double-click or "显示(&X)": the window comes back where it was, the timer stops.
    void RestoreFromTray();

    QTimer& AdvertTimer() { return *timer_; }

  private:
    std::unique_ptr<TrayIcon> icon_;
    QWidget& window_;
    QTimer* timer_;
    std::optional<QPoint> formerPosition_;
};

}  // namespace tamsel::gui
