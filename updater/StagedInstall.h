#pragma once
// Moving an unpacked update from its staging folder into the program directory, all or
// nothing, also across a crash:
//   1. every target is checked; a target in the way refuses the install before any change;
//   2. everything staged is synced, then the list of moves (MoveList.h) is written into the
//      staging folder and synced: from here on, the install is finished by whoever finds it;
//   3. the new folders are made, and each file is renamed into place, the file it replaces
//      renamed into "replaced/" first;
//   4. the folders touched are synced; the caller then removes the staging folder.
// When a step of 3 fails, the staging folder is marked "undo" (synced) and every step is
// reversed. Each step, forwards or back, looks at where the file is before it moves it, so
// running the steps again after a crash at any moment (during an undo too) goes on from there:
//   - a staged file still in "files/" has not moved; one missing there is in place;
//   - a replaced file is either at its place or in "replaced/".
// FinishOrUndo does that for a staging folder left behind: with a list and no undo mark it
// finishes the install (every new file was staged and synced before the list was written),
// and if that fails, it undoes it; with the mark it undoes it.

#include <filesystem>
#include <string>
#include <vector>

#include "updater/StagingFolder.h"
#include "updater/UpdateArchive.h"

namespace tamsel::updater {

struct InstallResult {
    bool ok = false;
    bool blocked = false;  // a target is in the way; nothing was changed
    bool restored = true;  // after a failed move: everything went back as it was
    std::string entry;     // the entry that failed
    std::string target;    // its path in the program directory
    std::string reason;    // why, in Chinese, for the message
    std::string detail;    // the system's words
};

// Moves `entries` (as unpacked under the staging folder's "files/") to the same names under
// `programDir`. A target is refused when a folder on its way is a symbolic link or not a
// folder, or when the target itself is a folder but the entry a file (or the reverse); nothing
// is moved then. After a failure that could not be undone entirely, the staging folder must be
// kept for the next start.
InstallResult MoveIntoPlace(const std::vector<ArchiveEntry>& entries, const StagingFolder& staging,
                            const std::filesystem::path& programDir,
                            const ChangeHook& beforeChange = {});

enum class Resumed {
    // The move into place had not begun (or its list is unreadable): nothing to finish. Files
    // in "replaced/" (which only older updaters left without a list) were put back where their
    // place was free.
    NoList,
    Finished,  // the install was finished
    Undone,    // the install was undone
    Failed,    // neither could be done; the staging folder must stay
};

// Finishes or undoes the move into place that `staging` holds, as described above.
Resumed FinishOrUndo(const StagingFolder& staging, const std::filesystem::path& programDir,
                     const ChangeHook& beforeChange = {});

}  // namespace tamsel::updater
