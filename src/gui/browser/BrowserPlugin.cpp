// The browser module's entry: the plugin object the program loads (gui/webpane/BrowserModule).

#include <QObject>

#include "gui/browser/BrowserPaneMaker.h"

namespace tamsel::gui {

class BrowserPlugin final : public QObject, public BrowserPaneMaker {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TAMSEL_BROWSER_PANES_IID)
    Q_INTERFACES(tamsel::gui::BrowserPanes)
};

}  // namespace tamsel::gui

#include "BrowserPlugin.moc"
