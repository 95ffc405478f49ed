#pragma once
// The right mouse button inside the main web pane: its press and release never reach the page,
// so the browser's context menu never opens there and the page sees no right click. Left
// clicks and every other event pass as before.
//
// The browser draws into a child widget that it may create after the pane (when the first
// page starts) and replace later; the hook watches the pane for new children and takes each
// one in, so it holds however late the browser sets up.

#include <QObject>

class QWidget;

namespace tamsel::gui {

// Installs the hook on `pane` and its child widgets, present and future; once per pane.
void HookWebPane(QWidget& pane);

class RightButtonBlocker final : public QObject {
    Q_OBJECT
  public:
    explicit RightButtonBlocker(QWidget& pane);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Watch(QWidget& widget);
};

}  // namespace tamsel::gui
