/*
 * Shows a modal box built on the stack with plain-text formatting and returns the button that exec
 * reports.
 */
#include "updater/UpdaterMessageBox.h"

namespace tamsel::updater {

QMessageBox::StandardButton ShowUpdaterMessage(QWidget* parent, QMessageBox::Icon icon,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace tamsel::updater
