#include "gui/app/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>

namespace tamsel::gui {
namespace {

// Watches the application for the release of the right button, once, then hands the
// pointer's place on and goes.
class RightReleaseWatch final : public QObject {
  public:
    // Goes with `owner` at the latest.
    RightReleaseWatch(QObject* owner, std::function<void(const QPoint&)> released)
        : QObject(owner), released_(std::move(released)) {
        qApp->installEventFilter(this);
    }
    ~RightReleaseWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            qApp->removeEventFilter(this);
            deleteLater();
            released_(pointer);
            return false;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(const QPoint&)> released_;
};

}  // namespace

QtTrayIcon::QtTrayIcon() : icon_(new QSystemTrayIcon) {
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick && doubleClicked_) {
                             doubleClicked_();
                         } else if (reason == QSystemTrayIcon::Context && menuRequested_) {
                             WaitForRightRelease();
                         }
                     });
}

QtTrayIcon::~QtTrayIcon() {
    delete icon_;
}

bool QtTrayIcon::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Show(const QIcon& icon, const QString& toolTip) {
    icon_->setIcon(icon);
    icon_->setToolTip(toolTip);
    icon_->show();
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

void QtTrayIcon::WaitForRightRelease() {
    // The icon reports the press. Where the tray host handles the mouse itself (a D-Bus
    // tray), the button is up already by the time the request arrives.
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton)) {
        menuRequested_(QCursor::pos());
        return;
    }
    new RightReleaseWatch(icon_, [this](const QPoint& pointer) { menuRequested_(pointer); });
}

}  // namespace tamsel::gui
