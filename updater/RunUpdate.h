#pragma once
// One update from start to end, without a window: a staging folder inside the program
// directory, the download into it, the check and unpacking of every entry, the move into
// place, and the staging folder removed again. Whatever fails before the move, and a failed
// move after its undo, leaves the program directory exactly as it was; a crash during the move
// is finished or undone by the next start (InterruptedUpdate.h).
//
// Messages are Chinese sentences in UTF-8 (this source file's own encoding), for the updater's
// window; a library's words or a path may follow them in brackets.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "updater/Download.h"
#include "updater/StagingFolder.h"
#include "updater/UpdateArchive.h"
#include "updater/UpdatePlan.h"

namespace tamsel::updater {

enum class UpdateResult { Installed, Cancelled, Failed };

struct UpdateOutcome {
    UpdateResult result = UpdateResult::Failed;
    std::string message;
    std::vector<std::string> installed;  // entry names, on success
};

// "程序目录没有任何改动。", the end of every message of a failed or cancelled update.
inline constexpr std::string_view kUnchangedNote = "程序目录没有任何改动。";

// What the update tells while it runs, from the thread that runs it.
struct UpdateWatch {
    std::function<void(const DownloadProgress&)> download = {};
    std::function<void(const UnpackProgress&)> unpack = {};
    // The move into place begins: from here on the update can no longer be cancelled (it
    // takes a moment: renames only).
    std::function<void()> installing = {};
    // Before each change of the install on disk; tests end the process there.
    ChangeHook beforeChange = {};
};

// The update ends soon after `cancel` becomes true, up to the move into place.
UpdateOutcome RunUpdate(const UpdatePlan& plan, const std::filesystem::path& programDir,
                        const UpdateWatch& watch, const std::atomic<bool>& cancel,
                        const ArchiveLimits& limits = {});

// The message for a refused archive (UTF-8), without kUnchangedNote.
std::string ArchiveMessage(const ArchiveCheck& check);

}  // namespace tamsel::updater
