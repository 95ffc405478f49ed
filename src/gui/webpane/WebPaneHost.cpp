#include "gui/webpane/WebPaneHost.h"

#include <QQuickWidget>
#include <QWebEngineView>

namespace tamsel::gui {

WebPaneHost::WebPaneHost(QWidget* parent) : QWidget(parent) {
    // The browser draws through a Qt Quick widget, which needs its window composed on the
    // graphics path. A window gets that path when it is first shown with such a widget inside;
    // one that gains its first one later is taken down and made anew (on X11 it vanishes and
    // comes back). This hidden one, which never draws, gives the window that path from the
    // start at a fraction of a browser's cost.
    auto* drawingPath = new QQuickWidget(this);
    drawingPath->setObjectName(QStringLiteral("drawingPath"));
    drawingPath->hide();
}

QWebEngineView& WebPaneHost::Browser() {
    if (browser_ == nullptr) {
        browser_ = new QWebEngineView(this);
        browser_->setGeometry(rect());
        connect(browser_, &QWebEngineView::loadFinished, this, &WebPaneHost::loadFinished);
        browser_->show();
    }
    return *browser_;
}

void WebPaneHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (browser_ != nullptr) {
        browser_->setGeometry(rect());
    }
}

}  // namespace tamsel::gui
