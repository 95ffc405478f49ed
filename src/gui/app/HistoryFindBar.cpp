/*
 * Builds the find bar as a line edit and a square close button placed by hand. It turns typing,
 * Enter, Escape and the button into the bar's own signals. Escape is caught by an event filter on
 * the box, so the bar closes before the line edit handles the key.
 */
#include "gui/app/HistoryFindBar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace tamsel::gui {

HistoryFindBar::HistoryFindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("查找条"));
    findBox = new QLineEdit(this);
    findBox->setObjectName(QStringLiteral("编辑框_查找"));
    findBox->setPlaceholderText(QStringLiteral("查找单号、备注、快递、跟踪"));
    findBox->setToolTip(
        QStringLiteral("列表只显示单号、备注、快递公司（名称或拼音首字母）或跟踪信息含有此文字的"
                       "记录。\n回车：选中第一条；Esc：关闭并显示全部记录。"));
    // The bar watches the box's events so that it can take Escape first.
    findBox->installEventFilter(this);
    closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("按钮_关闭查找"));
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setToolTip(QStringLiteral("关闭查找 (Esc)"));
    closeButton->setAutoRaise(true);
    // The box keeps the keyboard; a click on the button needs none.
    closeButton->setFocusPolicy(Qt::NoFocus);

    connect(findBox, &QLineEdit::textChanged, this, &HistoryFindBar::findTextChanged);
    connect(findBox, &QLineEdit::returnPressed, this, &HistoryFindBar::enterPressed);
    connect(closeButton, &QToolButton::clicked, this, &HistoryFindBar::closeRequested);
}

bool HistoryFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        // Returning true consumes the key, so the line edit never sees it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryFindBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The box takes the width the square button leaves.
    const int side = height();
    // For a bar 200 wide and 22 high, the box spans x 0 to 178, and the button is the 22-pixel
    // square starting at x 178.
    findBox->setGeometry(0, 0, width() - side, side);
    closeButton->setGeometry(width() - side, 0, side, side);
}

}  // namespace tamsel::gui
