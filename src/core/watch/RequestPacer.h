#pragma once
// The pace of the automatic requests, over all parcels together: at most
// WatchRules::requestsPerHour in any hour (a sliding window over the times they left), each
// at least a random gap after the one before, and the first one of a run only a random start
// delay after the start, so that neither a start nor a morning with many parcels due makes a
// burst. Requests made by hand (全部刷新, a query) are not paced and not counted.
//
// A clock set back is taken in stride: requests noted "in the future" count as made now, and
// no wait reaches further ahead than the longest gap or start delay.

#include <deque>
#include <vector>

#include "core/watch/LocalTime.h"
#include "core/watch/RandomSource.h"
#include "core/watch/WatchRules.h"

namespace tamsel::watch {

class RequestPacer {
  public:
    // `random` must outlive the pacer.
    RequestPacer(const WatchRules& rules, WallTime startedAt, RandomSource& random);

    // The requests of the last hour of an earlier run (from the state file), so that a
    // restart does not begin a fresh hour.
    void Restore(const std::vector<WallTime>& recent, WallTime now);

    // The first moment at or after which the next automatic request may leave.
    WallTime Earliest(WallTime now) const;

    // An automatic request left at `sent`; the gap before the next one is drawn now.
    void Note(WallTime sent);

    // The times of the latest requests (at most requestsPerHour of them), oldest first.
    std::vector<WallTime> Recent() const { return {recent_.begin(), recent_.end()}; }

  private:
    Seconds Draw(Seconds low, Seconds high);

    WatchRules rules_;
    RandomSource* random_;
    std::deque<WallTime> recent_;  // oldest first
    WallTime notBefore_;           // the last request plus its gap, or the start plus its delay
};

}  // namespace tamsel::watch
