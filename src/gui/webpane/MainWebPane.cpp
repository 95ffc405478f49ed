#include "gui/webpane/MainWebPane.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "gui/webpane/WebPaneHook.h"
#include "gui/webpane/WebPaneHost.h"

namespace tamsel::gui {

MainWebPane::MainWebPane(QWidget& window, WebPaneHost& pane, QUrl page,
                         std::function<BrowserPanes*()> panes,
                         std::optional<settings::NavigationSound> sound)
    : QObject(&pane),
      window_(window),
      pane_(pane),
      page_(std::move(page)),
      panes_(std::move(panes)),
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
    BrowserPanes* panes = panes_ ? panes_() : nullptr;
    if (panes == nullptr) {
        // Nothing loads, so nothing clicks; the user sees why the pane is empty (the details
        // went to the program's error output).
        pane_.ShowNote(QStringLiteral("网页模块 tamsel-browser.so 未能载入，这里不显示网页。"));
        return;
    }
    pane_.Load(*panes, page_);
    // The browser draws in a window of its own: its widgets are no children of the pane.
    HookWebPane(pane_);
    if (QWidget* browser = pane_.Browser()) {
        HookWebPane(*browser);
    }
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
