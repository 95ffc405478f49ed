#pragma once
// The main window's web pane `彗星网页框_ALI` at start-up: once the window has been shown and
// painted, the browser module is loaded, the pane's browser is made and told to load the
// vendor's page, the pane is hooked (no right button) and the navigation click is muted; the
// first page that finishes loading restores the click, and so does the pane's end when no page
// has loaded by then (the program ends with its window, through the exit confirmation or the
// update). The window never waits for the browser. Without a browser module the pane stays
// blank and the click is left alone.

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/settings/NavigationSound.h"

class QWidget;

namespace tamsel::gui {

class BrowserPanes;
class WebPaneHost;

class MainWebPane final : public QObject {
    Q_OBJECT
  public:
    // `panes` gives the browser module's panes (nullptr: none). `sound` is empty when the
    // program has no hive to keep the sound setting in.
    MainWebPane(QWidget& window, WebPaneHost& pane, QUrl page, std::function<BrowserPanes*()> panes,
                std::optional<settings::NavigationSound> sound);
    ~MainWebPane() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Navigate();
    void RestoreSound();

    QWidget& window_;
    WebPaneHost& pane_;
    QUrl page_;
    std::function<BrowserPanes*()> panes_;
    std::optional<settings::NavigationSound> sound_;
    bool navigated_ = false;
};

}  // namespace tamsel::gui
