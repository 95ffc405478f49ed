#pragma once
// The updater's message boxes. Their texts name files of the update archive and give the
// server's and the system's words, so they are always shown as plain text, never as markup.

#include <QMessageBox>

namespace tamsel::updater {

// Shows `text` over `parent` (no owner when null) and waits; the button pressed.
QMessageBox::StandardButton ShowUpdaterMessage(QWidget* parent, QMessageBox::Icon icon,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons);

}  // namespace tamsel::updater
