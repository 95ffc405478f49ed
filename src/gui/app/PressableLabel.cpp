/*
 * A left press emits pressed() and is accepted; other buttons get QLabel's own handling.
 */
#include "gui/app/PressableLabel.h"

#include <QMouseEvent>

namespace tamsel::gui {

void PressableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Q_EMIT pressed();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

}  // namespace tamsel::gui
