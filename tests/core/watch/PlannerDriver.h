#pragma once
// Runs a WatchPlanner as the gui's timer does, on a clock the test moves: asks NextDue, sleeps
// until then (at most kMaxTimerWait at a time), sends, and records the outcome the test's
// service gives; after each outcome the records (which the test's service may have changed,
// as a write of the refreshed trace does) are synced again.

#include <algorithm>
#include <functional>
#include <vector>

#include "core/watch/WatchPlanner.h"

namespace tamsel::watch::testing {

struct SentRequest {
    WallTime at;
    ParcelKey parcel;
};

class PlannerDriver {
  public:
    using Service = std::function<RefreshOutcome(const ParcelKey&, WallTime)>;

    PlannerDriver(WatchPlanner& planner, std::vector<ParcelRecord>& records, Service service)
        : planner_(planner), records_(records), service_(std::move(service)) {}

    // Runs from `from` until `to`; returns the requests sent, in order.
    std::vector<SentRequest> Run(WallTime from, WallTime to) {
        std::vector<SentRequest> sent;
        WallTime now = from;
        while (now < to) {
            const auto due = planner_.NextDue(now);
            if (!due) {
                now += kMaxTimerWait;
                continue;
            }
            if (due->when > now) {
                now = std::min(due->when, now + kMaxTimerWait);
                continue;
            }
            planner_.MarkSent(due->parcel, now);
            sent.push_back({now, due->parcel});
            const WallTime done = now + fetchTime;
            planner_.Record(due->parcel, service_(due->parcel, now), done);
            planner_.Sync(records_, done);
            now = done;
        }
        return sent;
    }

    Seconds fetchTime{2};

  private:
    WatchPlanner& planner_;
    std::vector<ParcelRecord>& records_;
    Service service_;
};

}  // namespace tamsel::watch::testing
