#pragma once
// Opens `PopupPaneWindow` (made by the browser module) on each tick of the tray timer
// `时钟广告` while the main window is in the tray, at most one at a time: a tick while one is
// open restores it when minimised and brings it forward otherwise. Without a browser module
// no pop-up opens.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace tamsel::gui {

class BrowserPanes;

class PopupPaneLauncher final : public QObject {
    Q_OBJECT
  public:
    // `screen` gives the primary screen's geometry when a window opens; `panes` the browser
    // module's panes (nullptr: none).
    PopupPaneLauncher(QWidget& mainWindow, QUrl page, std::function<QRect()> screen,
                      std::function<BrowserPanes*()> panes);
    // An open pop-up goes with the launcher, so no browser outlives the program's end.
    ~PopupPaneLauncher() override;

    void Tick();

    // The open pop-up, or nullptr.
    QWidget* Current() const { return current_; }

  private:
    QWidget& mainWindow_;
    QUrl page_;
    std::function<QRect()> screen_;
    std::function<BrowserPanes*()> panes_;
    QPointer<QWidget> current_;
};

}  // namespace tamsel::gui
