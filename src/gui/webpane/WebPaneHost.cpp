#include "gui/webpane/WebPaneHost.h"

#include <QWebEngineView>

namespace tamsel::gui {

WebPaneHost::WebPaneHost(QWidget* parent) : QWidget(parent) {}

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
