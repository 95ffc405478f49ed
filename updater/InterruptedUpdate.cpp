/*
 * Walks the program directory once and collects the staging folders. It then claims each one,
 * finishes or undoes the install it holds, removes it, and counts each outcome in the report.
 */
#include "updater/InterruptedUpdate.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "updater/StagedInstall.h"

namespace tamsel::updater {

namespace fs = std::filesystem;

RecoveryReport RecoverInterruptedUpdates(const fs::path& programDir,
                                         const ChangeHook& beforeChange) {
    RecoveryReport report;
    // Collected first: the folders are renamed and removed on the way.
    std::vector<fs::path> found;
    std::error_code code;
    // An error reading the directory ends the walk; the folders found so far are still handled.
    for (auto it = fs::directory_iterator(programDir, code);
         !code && it != fs::directory_iterator(); it.increment(code)) {
        if (IsStagingName(it->path().filename().string())) {
            found.push_back(it->path());
        }
    }
    // Sorted so the folders are handled in the same order on every start.
    std::sort(found.begin(), found.end());
    for (const fs::path& folder : found) {
        std::optional<StagingFolder> staging = StagingFolder::Claim(folder);
        if (!staging) {
            // Counted as in use only while it is still a real folder; symlink_status keeps a link
            // from counting, and a folder that vanished meanwhile is skipped.
            if (fs::is_directory(fs::symlink_status(folder, code))) {
                ++report.inUse;
            }
            continue;
        }
        if (!staging->Removing()) {
            switch (FinishOrUndo(*staging, programDir, beforeChange)) {
                case Resumed::NoList:
                    break;
                case Resumed::Finished:
                    ++report.finished;
                    break;
                case Resumed::Undone:
                    ++report.undone;
                    break;
                case Resumed::Failed:
                    ++report.kept;
                    // Kept without trying removal, so the next start can try again.
                    staging->Keep();
                    continue;
            }
        }
        if (staging->Remove(beforeChange)) {
            ++report.removed;
        } else {
            ++report.kept;
            staging->Keep();
        }
    }
    return report;
}

}  // namespace tamsel::updater
