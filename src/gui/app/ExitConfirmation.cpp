/*
 * Asks through the platform message boxes before ending the program, and ends it only on OK.
 */
#include "gui/app/ExitConfirmation.h"

#include "gui/app/MainTexts.h"

namespace tamsel::gui {

bool ConfirmExit(platform::MessageBoxes& boxes, const std::function<void(int)>& endProgram) {
    platform::Message message;
    message.text = texts::kConfirmExitText;
    message.title = texts::kConfirmExitTitle;
    message.buttons = platform::MessageButtons::OkCancel;
    message.icon = platform::MessageIcon::Question;
    // Anything but Ok, such as Cancel or closing the box, counts as a refusal.
    if (boxes.Show(message) != platform::MessageResult::Ok) {
        return false;
    }
    endProgram(0);
    return true;
}

}  // namespace tamsel::gui
