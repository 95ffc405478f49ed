#pragma once
// Pop-up menus open when the right button is released, 3 pixels right of and below the
// pointer.

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

class QEvent;
class QMenu;
class QWidget;

namespace tamsel::gui {

inline constexpr QPoint kMenuOffset{3, 3};

// Pops `menu` up beside the pointer at `pointer` (global coordinates).
void PopUpBesidePointer(QMenu& menu, const QPoint& pointer);

// From now on, releasing the right button over `area` pops `menu` up beside the pointer.
void PopUpOnRightRelease(QWidget& area, QMenu& menu);

// The pointer's global position when `event` is the release of the right button.
std::optional<QPoint> RightReleasePointer(const QEvent& event);

// Waits, while the right button is down, for its release anywhere in the application, and then
// calls `released` with the pointer's global position. However often it is asked to wait before
// the release, the release is handed on once.
class RightReleaseWaiter final : public QObject {
    Q_OBJECT
  public:
    RightReleaseWaiter(std::function<void(const QPoint&)> released, QObject* parent);
    ~RightReleaseWaiter() override;

    void Wait();
    bool IsWaiting() const { return waiting_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QPoint&)> released_;
    bool waiting_ = false;
};

}  // namespace tamsel::gui
