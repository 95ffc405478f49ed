/*
 * Lets an editable combo box open its list as the user types. A filter on the list's view forwards
 * editing keys to the line edit, and each user edit opens the list if it is shut.
 */
#include "gui/app/TypingOpensList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tamsel::gui {
namespace {

bool IsEditingKey(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            break;
    }
    // The six keys above count even with modifiers; any other key with Ctrl, Alt or Meta stays
    // with the list. Shift is not in the mask, so Shift+a gives "A" to the edit.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = key.text();
    // Enter's text is a control character and an arrow key has none, so both stay with the list.
    return !text.isEmpty() && text.at(0).isPrint();
}

// Sits on the list's view and hands the editing keys to the box's edit.
class KeysToEdit final : public QObject {
  public:
    explicit KeysToEdit(QComboBox& box) : QObject(&box), box_(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (box_.lineEdit() != nullptr && IsEditingKey(*key)) {
                QCoreApplication::sendEvent(box_.lineEdit(), event);
                // Consumed, so the view does not also act on the key.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QComboBox& box_;
};

}  // namespace

void OpenListWhileTyping(QComboBox& box) {
    QLineEdit* edit = box.lineEdit();
    if (edit == nullptr) {
        return;
    }
    box.view()->installEventFilter(new KeysToEdit(box));
    QObject::connect(edit, &QLineEdit::textEdited, &box, [&box] {
        if (!box.view()->isVisible()) {
            box.showPopup();
        }
    });
}

}  // namespace tamsel::gui
