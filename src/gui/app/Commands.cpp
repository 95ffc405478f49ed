/*
 * Maps the toolbar's 0-based button index to its command through a fixed table of
 * kToolbarButtonCount entries. The separators map to Nothing.
 */
#include "gui/app/Commands.h"

#include <array>

namespace tamsel::gui {
namespace {

// Index -> command; the separators do nothing.
constexpr std::array<Command, kToolbarButtonCount> kToolbar = {
    Command::Nothing,           // 0 separator
    Command::AddNumber,         // 1
    Command::DeleteChecked,     // 2
    Command::CheckAll,          // 3
    Command::UncheckAll,        // 4
    Command::Nothing,           // 5 separator
    Command::AdvancedSettings,  // 6
    Command::ShortcutSettings,  // 7
    Command::Nothing,           // 8 separator
    Command::Feedback,          // 9
    Command::About,             // 10
    Command::Nothing,           // 11 separator
    Command::Exit,              // 12
    Command::Nothing,           // 13 separator
};

}  // namespace

Command ToolbarCommandOf(int index) {
    // A negative or too large index gives Nothing instead of reading past the table.
    if (index < 0 || index >= kToolbarButtonCount) {
        return Command::Nothing;
    }
    return kToolbar[std::size_t(index)];
}

bool IsToolbarSeparator(int index) {
    // Kept by hand in step with the Nothing separator rows of kToolbar. Changing the toolbar means
    // changing both.
    return index == 0 || index == 5 || index == 8 || index == 11 || index == 13;
}

}  // namespace tamsel::gui
