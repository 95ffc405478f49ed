#pragma once
// Opens `PopupPaneWindow` on each tick of the tray timer `时钟广告` while the main window is in
// the tray, at most one at a time: a tick while one is open restores it when minimised and
// brings it forward otherwise.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <functional>

#include "gui/webpane/PopupPaneWindow.h"

class QWidget;

namespace tamsel::gui {

class PopupPaneLauncher final : public QObject {
    Q_OBJECT
  public:
    // `screen` gives the primary screen's geometry when a window opens.
    PopupPaneLauncher(QWidget& mainWindow, QUrl page, std::function<QRect()> screen);
    // An open pop-up goes with the launcher, so no browser outlives the program's end.
    ~PopupPaneLauncher() override;

    void Tick();

    // The open pop-up, or nullptr.
    PopupPaneWindow* Current() const { return current_; }

  private:
    QWidget& mainWindow_;
    QUrl page_;
    std::function<QRect()> screen_;
    QPointer<PopupPaneWindow> current_;
};

}  // namespace tamsel::gui
