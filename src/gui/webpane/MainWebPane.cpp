#include "gui/webpane/MainWebPane.h"

#include <QEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include "gui/webpane/WebPaneHook.h"
#include "gui/webpane/WebPaneHost.h"

namespace tamsel::gui {

MainWebPane::MainWebPane(QWidget& window, WebPaneHost& pane, QUrl page,
                         std::optional<settings::NavigationSound> sound)
    : QObject(&pane),
      window_(window),
      pane_(pane),
      page_(std::move(page)),
      sound_(std::move(sound)) {
    // A page that failed to load ends the navigation too, so the click is restored as well.
    connect(&pane_, &WebPaneHost::loadFinished, this, &MainWebPane::RestoreSound);
    // The window's native window exists once it is shown; its first exposure is the moment it
    // has been painted.
    if (window_.windowHandle() != nullptr && window_.windowHandle()->isExposed()) {
        QTimer::singleShot(0, this, &MainWebPane::Navigate);
    } else {
        window_.installEventFilter(this);
    }
}

MainWebPane::~MainWebPane() {
    RestoreSound();
}

bool MainWebPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show && window_.windowHandle() != nullptr) {
        window_.removeEventFilter(this);
        window_.windowHandle()->installEventFilter(this);
    } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose &&
               window_.windowHandle()->isExposed()) {
        window_.windowHandle()->removeEventFilter(this);
        // After the painting that this exposure starts.
        QTimer::singleShot(0, this, &MainWebPane::Navigate);
    }
    return QObject::eventFilter(watched, event);
}

void MainWebPane::Navigate() {
    if (navigated_) {
        return;
    }
    navigated_ = true;
    pane_.Browser().load(page_);
    HookWebPane(pane_);
    if (sound_) {
        sound_->MuteNavigationSound(true);
    }
}

void MainWebPane::RestoreSound() {
    // Once restored, later pages leave the setting alone (not even read again).
    if (sound_ && sound_->MutedHere()) {
        sound_->MuteNavigationSound(false);
    }
}

}  // namespace tamsel::gui
