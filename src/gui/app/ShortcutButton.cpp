/*
 * Draws the push button with an elided caption and shows the full caption as a tooltip only when
 * it was cut; a tooltip set on the button takes the usual path instead.
 */
#include "gui/app/ShortcutButton.h"

#include <QHelpEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace tamsel::gui {

QString ShortcutButton::ShownCaption() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The room is the style's contents rectangle, so the padding and frame are left out of the
    // width the caption may use.
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

void ShortcutButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = ShownCaption();
    painter.drawControl(QStyle::CE_PushButton, option);
}

bool ShortcutButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (IsCaptionCut()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QPushButton::event(event);
}

}  // namespace tamsel::gui
