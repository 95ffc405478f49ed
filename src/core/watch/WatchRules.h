#pragma once
// The rules of the automatic refresh, as numbers and pure functions of the time passed in.
//
//   - A parcel is watched while it is not signed for and has changed within the last 30 days.
//   - It is refreshed every 2 hours while its newest line is less than 2 days old, every 8
//     hours after that.
//   - After a failure the next try waits twice as long as the last wait, from 1 hour up to 24.
//   - Each wait is lengthened by a random share of up to a tenth, so parcels refreshed
//     together do not stay together.
//   - No request between 00:00 and 07:00 local time. A parcel that falls due in the night is
//     tried once in the morning, at 07:00 plus its own offset of up to half an hour.
//   - At most 60 automatic requests in any hour, at least 30 seconds apart (a random gap
//     averaging a minute), the first one only a minute or more after the start.

#include <chrono>
#include <optional>

#include "core/watch/LocalTime.h"

namespace tamsel::watch {

using namespace std::chrono_literals;

struct WatchRules {
    Seconds freshInterval = 2h;
    Seconds staleInterval = 8h;
    Seconds freshFor = 48h;          // a newest line younger than this counts as fresh
    Seconds giveUpAfter = 30 * 24h;  // without a change, the watch ends
    Seconds firstBackoff = 1h;
    Seconds maxBackoff = 24h;
    double waitJitter = 0.1;        // a wait grows by up to this share of it
    Seconds newcomerWait = 15min;   // a record without a trace yet is first tried within this
    int morningHour = 7;            // the night pause is from 00:00 to this hour
    Seconds morningSpread = 30min;  // a night-time due lands this much after the morning at most
    int requestsPerHour = 60;
    Seconds gapMin = 30s;  // between two automatic requests
    Seconds gapMax = 90s;
    Seconds startDelayMin = 60s;  // before the first automatic request of a run
    Seconds startDelayMax = 180s;
    Seconds resultWait = 5min;  // a request sent but never recorded is offered again then
};

// The wait between two successful refreshes. `newestTime` is the newest line's time when it
// reads as one; otherwise the time of the last change stands in for it.
Seconds IntervalFor(const WatchRules& rules, std::optional<WallTime> newestTime,
                    WallTime lastChange, WallTime now);

// The wait after the `failures`-th failure in a row (1 or more): 1 h, 2 h, 4 h ... at most 24 h.
Seconds BackoffFor(const WatchRules& rules, int failures);

// `wait` lengthened by `draw` (0 to 1) times the jitter share.
Seconds Jittered(const WatchRules& rules, Seconds wait, double draw);

// Whether no request may leave at `time`: its local time is before the morning hour.
bool InNightPause(const WatchRules& rules, WallTime time);

// `time` itself outside the night; in the night, the next morning hour plus `morningOffset`.
WallTime OutOfNight(const WatchRules& rules, WallTime time, Seconds morningOffset);

// Whether a parcel not signed for is still watched: it changed less than 30 days ago.
bool StillWatched(const WatchRules& rules, WallTime lastChange, WallTime now);

}  // namespace tamsel::watch
