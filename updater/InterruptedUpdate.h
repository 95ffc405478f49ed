#pragma once
// What an updater left behind when it was killed (or the machine went down): at every start
// of the program and of the updater, before anything else, each staging folder in the program
// directory that no running updater holds is finished or undone (StagedInstall.h) and then
// removed, so that the program directory holds entirely the old files or entirely the new
// ones, and no staging folder stays.

#include <filesystem>

#include "updater/StagingFolder.h"

namespace tamsel::updater {

struct RecoveryReport {
    int finished = 0;  // installs finished
    int undone = 0;    // installs undone
    int removed = 0;   // staging folders removed: those above, and those whose move had not begun
    int kept = 0;      // could be neither finished nor undone, nor removed: left for the next start
    int inUse = 0;     // held by a running updater: left alone
};

RecoveryReport RecoverInterruptedUpdates(const std::filesystem::path& programDir,
                                         const ChangeHook& beforeChange = {});

}  // namespace tamsel::updater
