#pragma once
// An editable combo box whose drop-down list opens while the user types into its edit. Qt's
// list takes the keyboard when it opens, so typed keys are passed back to the edit and typing
// goes on; the arrow keys, Enter and Escape stay with the list for choosing.

class QComboBox;

namespace tamsel::gui {

void OpenListWhileTyping(QComboBox& box);

}  // namespace tamsel::gui
