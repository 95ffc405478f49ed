#pragma once
// The update check of the start-up (settings::UpdateCheck) on a worker of the main window: its
// warning and the modal Update window open on the user-interface thread while the worker waits
// for the answer; the history reset and the hand-over to the updater run on the worker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/settings/UpdateCheck.h"
#include "core/text/GbkText.h"

namespace tamsel::history {
class HistoryStore;
}
namespace tamsel::platform {
class MessageBoxes;
class ProcessLauncher;
}  // namespace tamsel::platform

namespace tamsel::gui {

class WorkerPool;

struct UpdateCheckJob {
    text::Text currentVersion;  // from the main window's title
    text::Text latestVersion;   // item 1 of the remote configuration
    std::string contactEmail;
    std::string vendorBase;
    std::filesystem::path programDir;
    platform::MessageBoxes& messageBoxes;
    history::HistoryStore& historyStore;
    // Starts the updater; without one the updater is not handed over at all.
    platform::ProcessLauncher* launcher = nullptr;
    std::span<const std::uint8_t> updaterImage;
    // Called on the user-interface thread.
    std::function<void(int)> endProgram;
    // An installed copy is updated by the package manager, never by the updater.
    settings::UpdateRoute route = settings::UpdateRoute::Updater;
};

void StartUpdateCheck(WorkerPool& workers, UpdateCheckJob job);

}  // namespace tamsel::gui
