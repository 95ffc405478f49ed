#pragma once
// What the parcel watch of the main window is given: where its files are, how it tells a
// change, and the seams tests replace (the clock, the schedule's numbers, the spacing of
// 全部刷新).

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/watch/LocalTime.h"
#include "core/watch/WatchRules.h"
#include "gui/watch/ChangeNotifier.h"

namespace tamsel::gui {

// The least time between two requests of 全部刷新: the service is asked one parcel at a time,
// at a pace a person clicking through the list would not beat.
inline constexpr std::chrono::milliseconds kRefreshAllSpacing{2000};

struct WatchServices {
    // The schedule between runs (watch.ini, WatchStatePath); empty: kept for this run only.
    std::filesystem::path stateFile = {};
    // The autostart entry (AutostartEntryPath) and the program it starts; 开机自动启动 is
    // disabled without them.
    std::filesystem::path autostartEntry = {};
    std::filesystem::path programPath = {};
    // Makes the notifier, given the tray's balloon; none: the desktop's notification service
    // on the session bus, else the balloon.
    std::function<std::unique_ptr<ChangeNotifier>(ChangeNotifier::Balloon balloon)> makeNotifier =
        {};
    // The wall clock; none: the real one.
    std::function<watch::WallTime()> clock = {};
    watch::WatchRules rules = {};
    std::chrono::milliseconds refreshAllSpacing = kRefreshAllSpacing;
};

}  // namespace tamsel::gui
