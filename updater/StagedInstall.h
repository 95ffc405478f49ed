#pragma once
// Moving an unpacked update from its staging folder into the program directory, all or
// nothing as far as the file system allows: every target is checked first, then each file
// is renamed into place with the file it replaces kept aside; when a step fails, everything
// done so far is undone in reverse order.

#include <filesystem>
#include <string>
#include <vector>

#include "updater/UpdateArchive.h"

namespace tamsel::updater {

struct InstallResult {
    bool ok = false;
    bool blocked = false;  // a target is in the way (a link or a file where a folder must be)
    std::string entry;     // the entry that failed
    std::string detail;
};

// Moves `entries` (as unpacked under `staged`) to the same names under `programDir`.
// `aside` is an empty folder on the same file system (inside the staging folder) that takes
// the replaced files while the move runs. A target is refused when a folder on its way is a
// symbolic link or not a folder, or when the target itself is a folder but the entry a file
// (or the reverse); nothing is moved then.
InstallResult MoveIntoPlace(const std::vector<ArchiveEntry>& entries,
                            const std::filesystem::path& staged,
                            const std::filesystem::path& programDir,
                            const std::filesystem::path& aside);

}  // namespace tamsel::updater
