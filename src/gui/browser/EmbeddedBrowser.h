#pragma once
// A browser inside a place of another window, drawn in a native window of its own.
//
// The engine draws through a Qt Quick widget, which needs its window composed on the OpenGL
// path. A window takes that path only when it is made with such a widget inside; one that gains
// its first one later is taken down and made anew (on X11 it vanishes and comes back, with a
// new window id). The main window is made without one, so that it is on the screen before the
// OpenGL driver has even started; the browser gets a window of its own, made with the path
// from the start (a hidden Qt Quick widget that never draws gives it that at once, before the
// engine has made its own), and that window is embedded into the place as a native child
// window. The place's window goes on drawing as it did.

#include <QObject>

class QWebEngineView;
class QWidget;

namespace tamsel::gui {

class EmbeddedBrowser final : public QObject {
    Q_OBJECT
  public:
    // The browser fills `place` and goes with it.
    explicit EmbeddedBrowser(QWidget& place);
    ~EmbeddedBrowser() override;

    // The top of the browser's widgets: the window embedded into the place.
    QWidget& Top() const { return *top_; }
    QWebEngineView& View() const { return *view_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& place_;
    QWidget* top_;
    QWebEngineView* view_;
    QWidget* container_;
};

}  // namespace tamsel::gui
