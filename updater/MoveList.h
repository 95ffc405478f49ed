#pragma once
// The list of moves that an install writes into its staging folder, synced, before it changes
// anything in the program directory: the folders it makes and the files it moves into place,
// in order. Whoever finds the list after a crash knows every step the install may have taken,
// and so can finish it or undo it. The format is described at the top of MoveList.cpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::updater {

struct MoveList {
    // Folders of the program directory that did not exist before, parents first.
    std::vector<std::string> folders;
    // Files moved from the staging folder's "files/" to the same name in the program
    // directory, each replacing (into "replaced/") the file that was there.
    std::vector<std::string> files;

    bool operator==(const MoveList&) const = default;
};

std::string MoveListText(const MoveList& list);

// The list written by MoveListText; none for anything else: a list cut short, changed, or
// naming a path that could leave the program directory.
std::optional<MoveList> ParseMoveList(std::string_view text);

}  // namespace tamsel::updater
