#pragma once
// Asking before the program ends.

#include <functional>

#include "core/platform/MessageBoxes.h"

namespace tamsel::gui {

// Asks "您确定要退出？" (title "询问", OK and Cancel, question icon). On OK calls
// endProgram(0) and returns true; otherwise returns false and nothing else happens.
bool ConfirmExit(platform::MessageBoxes& boxes, const std::function<void(int)>& endProgram);

}  // namespace tamsel::gui
