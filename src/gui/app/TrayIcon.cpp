/*
 * Wraps a QSystemTrayIcon behind TrayIcon, running the handlers stored by the On... calls from the
 * icon's signals. A menu request made by a right press is held back until the button is released,
 * then passed on with the pointer's position.
 */
#include "gui/app/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "gui/app/PopupMenus.h"

namespace tamsel::gui {

QtTrayIcon::QtTrayIcon()
    : icon_(new QSystemTrayIcon),
      rightRelease_(new RightReleaseWaiter(
          [this](const QPoint& pointer) { menuRequested_(pointer); }, icon_)) {
    // The icon is the context of both connections, so they end when the destructor deletes it.
    // Other activation reasons, such as a single click, do nothing, and a reason whose handler is
    // unset is dropped.
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick && doubleClicked_) {
                             doubleClicked_();
                         } else if (reason == QSystemTrayIcon::Context && menuRequested_) {
                             WaitForRightRelease();
                         }
                     });
    QObject::connect(icon_, &QSystemTrayIcon::messageClicked, icon_, [this] {
        if (messageClicked_) {
            messageClicked_();
        }
    });
}

// Only the icon is deleted here; the release waiter, made with the icon, goes with it.
QtTrayIcon::~QtTrayIcon() {
    delete icon_;
}

// Qt is asked on every call and nothing is stored, so a tray that appears or goes is seen at the
// next call.
bool QtTrayIcon::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Show(const QIcon& icon, const QString& toolTip) {
    icon_->setIcon(icon);
    icon_->setToolTip(toolTip);
    icon_->show();
}

void QtTrayIcon::SetToolTip(const QString& toolTip) {
    icon_->setToolTip(toolTip);
}

void QtTrayIcon::ShowMessage(const QString& title, const QString& text, int timeoutMs) {
    icon_->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}

void QtTrayIcon::OnMenuRequest(std::function<void(const QPoint& pointer)> handler) {
    menuRequested_ = std::move(handler);
}

void QtTrayIcon::OnDoubleClick(std::function<void()> handler) {
    doubleClicked_ = std::move(handler);
}

void QtTrayIcon::OnMessageClick(std::function<void()> handler) {
    messageClicked_ = std::move(handler);
}

void QtTrayIcon::WaitForRightRelease() {
    // The icon reports the press. Where the tray host handles the mouse itself (a D-Bus
    // tray), the button is up already by the time the request arrives.
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) {
        // With the button already up, the menu opens at once where the pointer is now.
        menuRequested_(QCursor::pos());
        return;
    }
    rightRelease_->Wait();  // a second request while the button is still down adds nothing
}

}  // namespace tamsel::gui
