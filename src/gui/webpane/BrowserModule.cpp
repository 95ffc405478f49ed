/*
 * Loads the browser module at most once. The first Panes call decides, and every later call
 * returns that same result, nullptr after any failure, which is reported only that once through
 * report_.
 */
#include "gui/webpane/BrowserModule.h"

#include <QJsonObject>

#include "gui/webpane/BrowserEngine.h"
#include "gui/webpane/BrowserPanes.h"

namespace tamsel::gui {

BrowserModule::BrowserModule(std::optional<std::filesystem::path> file,
                             std::function<void(const std::string&)> report)
    : file_(std::move(file)), report_(std::move(report)) {}

BrowserPanes* BrowserModule::Panes() {
    if (tried_) {
        return panes_;
    }
    // Set before any check, so a missing or foreign module is not tried again.
    tried_ = true;
    if (!file_) {
        report_("no browser module beside the program");
        return nullptr;
    }
    loader_.setFileName(QString::fromStdString(file_->string()));
    // Read from the file without loading it: nothing is prepared for a foreign one.
    if (loader_.metaData().value(QStringLiteral("IID")).toString() !=
        QLatin1String(TAMSEL_BROWSER_PANES_IID)) {
        report_(file_->string() + " is no browser module of this program");
        return nullptr;
    }
    // Settled only after the file is known to be this program's module, and before load() brings
    // in the engine.
    SetBrowserFlags();
    ShareOpenGLContexts();
    if (!loader_.load()) {
        report_("the browser module cannot be loaded: " + loader_.errorString().toStdString());
        return nullptr;
    }
    // A plugin whose instance lacks the interface leaves panes_ nullptr for every later call.
    panes_ = qobject_cast<BrowserPanes*>(loader_.instance());
    if (panes_ == nullptr) {
        report_(file_->string() + " is no browser module of this program");
    }
    return panes_;
}

}  // namespace tamsel::gui
