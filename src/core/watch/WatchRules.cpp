/*
 * Pure functions that turn WatchRules and the times passed in into waits, night moves and the end
 * of a watch; none keeps state, so the planner can call them again with the same inputs and get
 * the same answer.
 */
#include "core/watch/WatchRules.h"

#include <algorithm>
#include <cmath>

namespace tamsel::watch {

Seconds IntervalFor(const WatchRules& rules, std::optional<WallTime> newestTime,
                    WallTime lastChange, WallTime now) {
    const WallTime newest = newestTime.value_or(lastChange);
    return now - newest < rules.freshFor ? rules.freshInterval : rules.staleInterval;
}

Seconds BackoffFor(const WatchRules& rules, int failures) {
    Seconds wait = rules.firstBackoff;
    // Doubling stops once maxBackoff is reached: 1 failure gives 1 h, 3 give 4 h, 6 would give 32
    // h and end at 24 h; 0 or fewer failures give firstBackoff.
    for (int n = 1; n < failures && wait < rules.maxBackoff; ++n) {
        wait *= 2;
    }
    return std::min(wait, rules.maxBackoff);
}

Seconds Jittered(const WatchRules& rules, Seconds wait, double draw) {
    // The draw is clamped to 0–1: for a 2 h wait, a draw of 0.5 adds 0.5 × 0.1 × 7200 = 360 s.
    const double extra = std::clamp(draw, 0.0, 1.0) * rules.waitJitter * double(wait.count());
    return wait + Seconds(std::llround(extra));
}

bool InNightPause(const WatchRules& rules, WallTime time) {
    return LocalFieldsOf(time).hour < rules.morningHour;
}

WallTime OutOfNight(const WatchRules& rules, WallTime time, Seconds morningOffset) {
    if (!InNightPause(rules, time)) {
        return time;
    }
    return NextLocalHour(time, rules.morningHour) + morningOffset;
}

bool StillWatched(const WatchRules& rules, WallTime lastChange, WallTime now) {
    // Strict comparison: a parcel exactly giveUpAfter past its last change is no longer watched.
    return now - lastChange < rules.giveUpAfter;
}

}  // namespace tamsel::watch
