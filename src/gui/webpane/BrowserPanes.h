#pragma once
// What the browser module makes for the program. The program itself never links the browser
// engine: loading it (a library of some 150 MB, and the OpenGL driver it sets up) took longer
// than showing the whole window. The module that does link it implements this interface, and
// the program loads it once its window has been shown (BrowserModule).
//
// Header only: the module and the program share nothing else.

#include <QRect>
#include <QUrl>
#include <QtPlugin>
#include <functional>

class QWidget;

namespace tamsel::gui {

class BrowserPanes {
  public:
    virtual ~BrowserPanes() = default;

    // A browser that fills `place` and loads `page`; `loaded(ok)` follows each page that has
    // finished loading (ok: whether it loaded). The browser draws in a native window of its
    // own inside `place`, so that `place`'s window goes on drawing as it did. Returns the top
    // of the browser's widgets (mouse and keyboard reach the page through them); it goes with
    // `place`.
    virtual QWidget* MakeBrowser(QWidget& place, const QUrl& page,
                                 std::function<void(bool ok)> loaded) = 0;

    // `PopupPaneWindow` with `page`, placed on `screen` (the primary screen's geometry), not
    // shown yet. It has no parent and is destroyed when it closes.
    virtual QWidget* MakePopupPane(const QUrl& page, const QRect& screen) = 0;
};

}  // namespace tamsel::gui

#define TAMSEL_BROWSER_PANES_IID "tamsel.gui.BrowserPanes/1"
Q_DECLARE_INTERFACE(tamsel::gui::BrowserPanes, TAMSEL_BROWSER_PANES_IID)
