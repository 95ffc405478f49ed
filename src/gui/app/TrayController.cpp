#include "gui/app/TrayController.h"

#include <QTimer>
#include <QWidget>

namespace tamsel::gui {

TrayController::TrayController(std::unique_ptr<TrayIcon> icon, QWidget& window, QMenu* menu)
    : QObject(&window), icon_(std::move(icon)), window_(window), timer_(new QTimer(&window)) {
    timer_->setObjectName(QStringLiteral("时钟广告"));
    // The tick opens the pop-up pane window, which is not part of this window yet.
    icon_->SetMenu(menu);
    icon_->OnDoubleClick([this] { RestoreFromTray(); });
}

TrayController::~TrayController() = default;

void TrayController::ShowIcon() {
    icon_->Show(window_.windowIcon(), window_.windowTitle());
}

void TrayController::MinimiseToTray() {
    if (!window_.isMinimized()) {
        return;
    }
    formerPosition_ = window_.pos();
    timer_->start(kAdvertIntervalMs);
    // Hidden once the state change has been handled: hiding inside it confuses some window
    // managers about the minimised state.
    QTimer::singleShot(0, &window_, [this] {
        if (window_.isMinimized()) {
            window_.hide();
        }
    });
    ShowIcon();
    icon_->ShowMessage(QStringLiteral("提示"), QStringLiteral("快递助手已经缩小到托盘啦^o^"),
                       kBalloonTimeoutMs);
}

void TrayController::RestoreFromTray() {
    timer_->stop();
    const bool wasAway = window_.isHidden() || window_.isMinimized();
    window_.showNormal();
    if (wasAway && formerPosition_ && window_.pos() != *formerPosition_) {
        window_.move(*formerPosition_);
    }
    window_.raise();
    window_.activateWindow();
    ShowIcon();
}

}  // namespace tamsel::gui
