#include "gui/app/TrayController.h"

#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "gui/app/PopupMenus.h"

namespace tamsel::gui {

TrayController::TrayController(std::unique_ptr<TrayIcon> icon, QWidget& window, QMenu* menu)
    : QObject(&window),
      icon_(std::move(icon)),
      window_(window),
      timer_(new QTimer(&window)),
      trayWatch_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("时钟广告"));
    // The tick opens the pop-up pane window; the web panes connect it (StartWebPanes).
    if (menu != nullptr) {
        icon_->OnMenuRequest([menu](const QPoint& pointer) { PopUpBesidePointer(*menu, pointer); });
    }
    icon_->OnDoubleClick([this] { RestoreFromTray(); });
    icon_->OnMessageClick([this] {
        if (const std::function<void()> opened = std::exchange(balloonOpened_, {})) {
            opened();
        }
    });
    trayWatch_->setInterval(kTrayWatchIntervalMs);
    connect(trayWatch_, &QTimer::timeout, this, &TrayController::CheckTrayStillThere);
}

TrayController::~TrayController() = default;

void TrayController::ShowIcon() {
    shown_ = true;
    icon_->Show(window_.windowIcon(), toolTip_.isEmpty() ? window_.windowTitle() : toolTip_);
}

void TrayController::SetToolTip(const QString& text) {
    toolTip_ = text;
    // Only the text changes: the icon is not shown again for it, and before the start-up
    // shows it, the text waits for that.
    if (shown_) {
        icon_->SetToolTip(text);
    }
}

void TrayController::ShowBalloon(const QString& title, const QString& text,
                                 std::function<void()> opened) {
    balloonOpened_ = std::move(opened);
    icon_->ShowMessage(title, text, kNoticeTimeoutMs);
}

void TrayController::MinimiseToTray() {
    if (!window_.isMinimized()) {
        return;
    }
    if (!icon_->IsAvailable()) {
        return;  // hidden, the window could never be found again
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
    balloonOpened_ = {};
    icon_->ShowMessage(QStringLiteral("提示"), QStringLiteral("快递助手已经缩小到托盘啦^o^"),
                       kBalloonTimeoutMs);
    trayWatch_->start();
}

void TrayController::StartInTray() {
    if (!icon_->IsAvailable()) {
        window_.showMinimized();
        return;
    }
    // The icon shows already, from the start-up.
    timer_->start(kAdvertIntervalMs);
    trayWatch_->start();
}

void TrayController::CheckTrayStillThere() {
    if (!window_.isHidden()) {
        trayWatch_->stop();
        return;
    }
    if (icon_->IsAvailable()) {
        return;
    }
    trayWatch_->stop();
    timer_->stop();
    window_.showMinimized();
}

void TrayController::RestoreFromTray() {
    timer_->stop();
    trayWatch_->stop();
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
