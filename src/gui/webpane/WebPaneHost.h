#pragma once
// The place of the main web pane `彗星网页框_ALI`. The browser inside it is made only when it
// is first needed: making one sets the browser engine up, which takes longer than showing the
// whole window, so the window is shown first and the browser comes after (into the same
// native window: see the constructor).

#include <QWidget>

class QWebEngineView;

namespace tamsel::gui {

class WebPaneHost final : public QWidget {
    Q_OBJECT
  public:
    explicit WebPaneHost(QWidget* parent);

    // The browser, made on the first call; it fills the host.
    QWebEngineView& Browser();
    // The browser, or nullptr before it has been made.
    QWebEngineView* MadeBrowser() const { return browser_; }

  Q_SIGNALS:
    // The browser's page has finished loading (ok: whether it loaded).
    void loadFinished(bool ok);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWebEngineView* browser_ = nullptr;
};

}  // namespace tamsel::gui
