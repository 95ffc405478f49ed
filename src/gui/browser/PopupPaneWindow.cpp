#include "gui/browser/PopupPaneWindow.h"

#include <QIcon>
#include <QToolButton>
#include <QWebEngineView>

#include "gui/common/FormLayout.h"

namespace tamsel::gui {

PopupPaneWindow::PopupPaneWindow(const QUrl& page, const QRect& screen)
    : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("PopupPaneWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // No title text. An empty title would not do: the title bar then shows the program's name
    // in its place; a blank shows nothing.
    setWindowTitle(QStringLiteral(" "));
    setFixedSize(kWidth, kHeight);
    move(PlaceOn(screen));

    // The pane is larger than the window, which clips it.
    pane = Place(new QWebEngineView(this), QStringLiteral("超文本浏览框1"), -1, -1, 358, 319);
    closeButton = Place(new QToolButton(this), QStringLiteral("图形按钮1"), 284, 1, 16, 16);
    closeButton->setIcon(QIcon(QStringLiteral(":/images/close16.png")));
    closeButton->setIconSize(QSize(16, 16));
    closeButton->setAutoRaise(true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->raise();
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);

    pane->load(page);
}

QPoint PopupPaneWindow::PlaceOn(const QRect& screen) {
    return {screen.x() + screen.width() - kPopupPaneWidth,
            screen.y() + screen.height() - kPopupPaneHeight - kTaskbarAllowance};
}

}  // namespace tamsel::gui
