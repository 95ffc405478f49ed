#include "gui/app/TrayIcon.h"

#include <QSystemTrayIcon>

namespace tamsel::gui {

QtTrayIcon::QtTrayIcon() : icon_(new QSystemTrayIcon) {
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick && doubleClicked_) {
                             doubleClicked_();
                         }
                     });
}

QtTrayIcon::~QtTrayIcon() {
    delete icon_;
}

void QtTrayIcon::Show(const QIcon& icon, const QString& toolTip) {
    icon_->setIcon(icon);
    icon_->setToolTip(toolTip);
    icon_->show();
}

void QtTrayIcon::ShowMessage(const QString& title, const QString& text, int timeoutMs) {
    icon_->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}

void QtTrayIcon::SetMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

void QtTrayIcon::OnDoubleClick(std::function<void()> handler) {
    doubleClicked_ = std::move(handler);
}

}  // namespace tamsel::gui
