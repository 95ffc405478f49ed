#include "gui/common/QtMessageBoxes.h"

#include <QMessageBox>

#include "gui/common/QtText.h"

namespace tamsel::gui {
namespace {

QMessageBox::Icon IconOf(platform::MessageIcon icon) {
    switch (icon) {
        case platform::MessageIcon::Information:
            return QMessageBox::Information;
        case platform::MessageIcon::Question:
            return QMessageBox::Question;
        case platform::MessageIcon::Warning:
            return QMessageBox::Warning;
        case platform::MessageIcon::Error:
            return QMessageBox::Critical;
        case platform::MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

platform::MessageResult QtMessageBoxes::Show(const platform::Message& message) {
    QMessageBox box(IconOf(message.icon), ToQString(message.title), ToQString(message.text));
    // Messages carry replies, file names and other texts from outside, and none of the
    // program's own is markup: a text that looks like HTML is shown as it is, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    switch (message.buttons) {
        case platform::MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case platform::MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case platform::MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
    }
    box.exec();
    auto* clicked = box.clickedButton();
    switch (clicked == nullptr ? QMessageBox::NoButton : box.standardButton(clicked)) {
        case QMessageBox::Cancel:
            return platform::MessageResult::Cancel;
        case QMessageBox::Yes:
            return platform::MessageResult::Yes;
        case QMessageBox::No:
            return platform::MessageResult::No;
        case QMessageBox::Ok:
            return platform::MessageResult::Ok;
        default:
            // Closed with Escape or the close box: the box's escape button, as on the desktop.
            return message.buttons == platform::MessageButtons::Ok ? platform::MessageResult::Ok
                   : message.buttons == platform::MessageButtons::OkCancel
                       ? platform::MessageResult::Cancel
                       : platform::MessageResult::No;
    }
}

}  // namespace tamsel::gui
