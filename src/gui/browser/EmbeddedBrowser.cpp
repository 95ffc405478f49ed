#include "gui/browser/EmbeddedBrowser.h"

#include <QEvent>
#include <QQuickWidget>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

namespace tamsel::gui {

EmbeddedBrowser::EmbeddedBrowser(QWidget& place)
    : QObject(&place), place_(place), top_(new QWidget(nullptr)) {
    top_->setObjectName(QStringLiteral("browserWindow"));
    top_->resize(place_.size());
    auto* drawingPath = new QQuickWidget(top_);
    drawingPath->setObjectName(QStringLiteral("drawingPath"));
    drawingPath->hide();
    view_ = new QWebEngineView(top_);
    auto* layout = new QVBoxLayout(top_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    top_->winId();  // its native window, made now with the OpenGL path

    // Made after this object, so destroyed after it: the window it shows is gone by then.
    container_ = QWidget::createWindowContainer(top_->windowHandle(), &place_);
    container_->setObjectName(QStringLiteral("browserPlace"));
    container_->setGeometry(place_.rect());
    container_->show();
    place_.installEventFilter(this);
}

EmbeddedBrowser::~EmbeddedBrowser() {
    // The browser's widgets own the embedded window; they go first, before the place's
    // container that shows it.
    delete top_;
}

bool EmbeddedBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &place_ && event->type() == QEvent::Resize) {
        container_->setGeometry(place_.rect());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tamsel::gui
