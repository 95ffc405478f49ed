/*
 * Two ways to pop up a menu on a right-button release. A per-widget filter opens a fixed menu and
 * swallows the release. An application-wide waiter catches the next release once and passes it on.
 * Both read the position through RightReleasePointer and offset the menu by kMenuOffset.
 */
#include "gui/app/PopupMenus.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace tamsel::gui {
namespace {

class RightReleasePopUp final : public QObject {
  public:
    // Parented to the area, so the filter goes when the area does; the QPointer turns null if the
    // menu is deleted first, and releases then pass through.
    RightReleasePopUp(QWidget& area, QMenu& menu) : QObject(&area), menu_(&menu) {
        area.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (const auto pointer = RightReleasePointer(*event); pointer && menu_ != nullptr) {
            PopUpBesidePointer(*menu_, *pointer);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QMenu> menu_;
};

}  // namespace

void PopUpBesidePointer(QMenu& menu, const QPoint& pointer) {
    // A release at (100, 200) opens the menu at (103, 203).
    menu.popup(pointer + kMenuOffset);
}

void PopUpOnRightRelease(QWidget& area, QMenu& menu) {
    new RightReleasePopUp(area, menu);
}

std::optional<QPoint> RightReleasePointer(const QEvent& event) {
    if (event.type() != QEvent::MouseButtonRelease) {
        return std::nullopt;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    if (mouse.button() != Qt::RightButton) {
        return std::nullopt;
    }
    return mouse.globalPosition().toPoint();
}

RightReleaseWaiter::RightReleaseWaiter(std::function<void(const QPoint&)> released, QObject* parent)
    : QObject(parent), released_(std::move(released)) {}

RightReleaseWaiter::~RightReleaseWaiter() {
    if (waiting_) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void RightReleaseWaiter::Wait() {
    if (waiting_) {
        return;  // one release, one menu
    }
    waiting_ = true;
    QCoreApplication::instance()->installEventFilter(this);
}

bool RightReleaseWaiter::eventFilter(QObject* watched, QEvent* event) {
    if (const auto pointer = RightReleasePointer(*event); pointer && waiting_) {
        // Waiting is cleared and the filter removed before the callback, so the callback may call
        // Wait again; returning false still lets the release reach its widget.
        waiting_ = false;
        QCoreApplication::instance()->removeEventFilter(this);
        released_(*pointer);
        return false;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tamsel::gui
