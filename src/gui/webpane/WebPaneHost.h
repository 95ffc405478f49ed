#pragma once
// The place of the main web pane `彗星网页框_ALI`. The browser inside it comes from the browser
// module, made only when it is first needed: loading the module and setting the engine up
// takes longer than showing the whole window, so the window is shown first and the browser
// comes after, in a native window of its own inside this place (see BrowserPanes), so that
// the main window goes on drawing as it did.

#include <QPointer>
#include <QWidget>

class QString;
class QUrl;

namespace tamsel::gui {

class BrowserPanes;

class WebPaneHost final : public QWidget {
    Q_OBJECT
  public:
    explicit WebPaneHost(QWidget* parent);

    // Makes the browser through `panes` and has it load `page`; once per pane.
    void Load(BrowserPanes& panes, const QUrl& page);
    // The top of the browser's widgets, or nullptr before it has been made.
    QWidget* Browser() const { return browser_.data(); }
    // Shows `text` in the pane instead of a browser: why there is none.
    void ShowNote(const QString& text);

  Q_SIGNALS:
    // The browser's page has finished loading (ok: whether it loaded).
    void loadFinished(bool ok);

  private:
    QPointer<QWidget> browser_;
};

}  // namespace tamsel::gui
