#pragma once
// The browser module's panes (BrowserPanes): the main pane's browser, embedded into its place,
// and the pop-up pane window. BrowserPlugin makes the module's instance of it; the pane tests
// use it directly.

#include "gui/webpane/BrowserPanes.h"

namespace tamsel::gui {

class BrowserPaneMaker : public BrowserPanes {
  public:
    QWidget* MakeBrowser(QWidget& place, const QUrl& page,
                         std::function<void(bool ok)> loaded) override;
    QWidget* MakePopupPane(const QUrl& page, const QRect& screen) override;
};

}  // namespace tamsel::gui
