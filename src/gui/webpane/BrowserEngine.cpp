#include "gui/webpane/BrowserEngine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QtGlobal>

namespace tamsel::gui {

void PrepareBrowserEngine() {
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--no-sandbox --disable-gpu"));
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace tamsel::gui
