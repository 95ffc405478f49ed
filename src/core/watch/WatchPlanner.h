#pragma once
// Which watched parcel to refresh next, and when: the schedule of the automatic refresh
// (WatchRules.h) over the records of the history store. Made to be driven by a timer of the
// gui, on one thread:
//
//   planner.Restore(ReadWatchState(path).state, now);   // once, the schedule of the last run
//   planner.Sync(records, now);                         // at start and after every store change
//   due = planner.NextDue(now);                         // sleep until due->when (re-ask at
//                                                       // least every kMaxTimerWait), then:
//   planner.MarkSent(due->parcel, now);                 // the request leaves
//   ... fetch, DecideRefresh, store the trace, show the notice ...
//   planner.Record(due->parcel, decision.outcome, now); // the outcome
//   WriteWatchState(path, planner.State());             // now and then
//
// The results of 全部刷新 are recorded too (Record without MarkSent): they set the parcel's
// next due time but are not paced or counted against the hourly cap.
//
// Sync takes the records as they stand: a signed record or one no longer in the store drops
// out, a new unsigned one joins, and a record whose newest line changed (a query by hand, or
// the write after a refresh) counts as just refreshed and changed. A parcel is the pair
// company and trimmed number; records that share it are one parcel, read from the first.
//
// The schedule holds timing only. Whether a refresh brought a change is decided from the
// stored and the fetched trace (TraceChange.h), never from here.

#include <map>
#include <optional>
#include <vector>

#include "core/watch/ParcelRecord.h"
#include "core/watch/RandomSource.h"
#include "core/watch/RequestPacer.h"
#include "core/watch/TraceChange.h"
#include "core/watch/WatchRules.h"

namespace tamsel::watch {

// The longest a timer should sleep before asking NextDue again: a clock set forward or back,
// or a suspended machine, shows up within this.
inline constexpr Seconds kMaxTimerWait = 10min;

// The schedule of one parcel, as the state file keeps it.
struct ParcelSchedule {
    ParcelKey parcel;
    std::uint64_t lineMark = 0;       // LineMarkOf the newest line last seen
    WallTime changed;                 // when that newest line was first seen (or its own time)
    std::optional<WallTime> lastTry;  // the last refresh, automatic or by hand
    int failures = 0;                 // failed refreshes in a row
    WallTime due;                     // the next refresh, before the night rule and the pace
    Seconds morningOffset{0};         // where in the morning a night-time due lands
    friend bool operator==(const ParcelSchedule&, const ParcelSchedule&) = default;
};

struct WatchState {
    std::vector<ParcelSchedule> parcels;
    std::vector<WallTime> recentRequests;  // the automatic requests of about the last hour
};

struct DueParcel {
    ParcelKey parcel;
    Text code;      // the service's company code of the parcel's company
    WallTime when;  // the moment to send the request: `now` when it is due already
};

class WatchPlanner {
  public:
    // `startedAt` is the start of this run; `random` must outlive the planner.
    WatchPlanner(WallTime startedAt, RandomSource& random, const WatchRules& rules = {});

    // Takes up an earlier run's schedule. Call before the first Sync; times a clock set back
    // would put ahead are brought back within reach.
    void Restore(const WatchState& state, WallTime now);
    WatchState State() const;

    void Sync(const std::vector<ParcelRecord>& records, WallTime now);

    // The watched parcel to refresh next and when; nothing when no parcel is watched (or the
    // only ones are waiting for the result of their request).
    std::optional<DueParcel> NextDue(WallTime now) const;

    // An automatic request for the parcel left at `now`: it is paced and counted, and the
    // parcel is not offered again until its outcome is recorded (or resultWait has passed).
    void MarkSent(const ParcelKey& parcel, WallTime now);

    // The outcome of a refresh of the parcel that ended at `now`. Unknown parcels (signed or
    // deleted meanwhile) are ignored.
    void Record(const ParcelKey& parcel, RefreshOutcome outcome, WallTime now);

    // Whether the parcel is watched now (known, not signed, changed within 30 days).
    bool IsWatched(const ParcelKey& parcel, WallTime now) const;
    std::size_t WatchedCount(WallTime now) const;

    const WatchRules& Rules() const { return rules_; }

  private:
    struct Entry {
        ParcelSchedule schedule;
        std::optional<WallTime> newestTime;  // from the record, not kept in the file
        std::optional<WallTime> inFlightSince;
    };

    Seconds IntervalOf(const Entry& entry, WallTime now) const;
    Seconds Jitter(Seconds wait);
    void Join(const ParcelFacts& facts, WallTime now);
    bool Offered(const Entry& entry, WallTime now) const;

    WatchRules rules_;
    RandomSource* random_;
    RequestPacer pacer_;
    std::map<ParcelKey, Entry> entries_;
    bool synced_ = false;  // the first Sync spreads the parcels it finds without a schedule
};

}  // namespace tamsel::watch
