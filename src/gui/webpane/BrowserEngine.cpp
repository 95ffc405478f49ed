#include "gui/webpane/BrowserEngine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QtGlobal>

QT_BEGIN_NAMESPACE
// Qt's global share context, which a QApplication made with Qt::AA_ShareOpenGLContexts sets
// at its start. QtGui exports the setter for the modules that set it later (the browser
// engine itself does); no public header declares it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace tamsel::gui {
namespace {

QOpenGLContext* sharedContext = nullptr;

// At the application's end, before the platform's windowing goes.
void DeleteSharedContext() {
    if (QOpenGLContext::globalShareContext() == sharedContext) {
        qt_gl_set_global_share_context(nullptr);
    }
    delete sharedContext;
    sharedContext = nullptr;
}

}  // namespace

void SetBrowserFlags() {
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--no-sandbox --disable-gpu"));
    }
}

void ShareOpenGLContexts() {
    if (QOpenGLContext::globalShareContext() != nullptr) {
        return;
    }
    sharedContext = new QOpenGLContext;
    // As the engine's own start would: a context that could not be made is shared all the
    // same, and the engine then draws without the GPU.
    sharedContext->create();
    qt_gl_set_global_share_context(sharedContext);
    qAddPostRoutine(DeleteSharedContext);
}

}  // namespace tamsel::gui
