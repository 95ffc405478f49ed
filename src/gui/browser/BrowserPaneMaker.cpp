/*
 * Makes the browser panes: an EmbeddedBrowser owned by its place, loading the page, and a
 * PopupPaneWindow made with no parent given.
 */
#include "gui/browser/BrowserPaneMaker.h"

#include <QWebEngineView>

#include "gui/browser/EmbeddedBrowser.h"
#include "gui/browser/PopupPaneWindow.h"

namespace tamsel::gui {

QWidget* BrowserPaneMaker::MakeBrowser(QWidget& place, const QUrl& page,
                                       std::function<void(bool ok)> loaded) {
    auto* browser = new EmbeddedBrowser(place);
    QObject::connect(&browser->View(), &QWebEngineView::loadFinished, browser,
                     [loaded = std::move(loaded)](bool ok) { loaded(ok); });
    browser->View().load(page);
    // Returns the browser's own top window, embedded into the place, not the place itself.
    return &browser->Top();
}

QWidget* BrowserPaneMaker::MakePopupPane(const QUrl& page, const QRect& screen) {
    return new PopupPaneWindow(page, screen);
}

}  // namespace tamsel::gui
