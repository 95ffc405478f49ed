#include "core/watch/WatchPlanner.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/tracking/Catalogue.h"

namespace tamsel::watch {

WatchPlanner::WatchPlanner(WallTime startedAt, RandomSource& random, const WatchRules& rules)
    : rules_(rules), random_(&random), pacer_(rules_, startedAt, random) {}

Seconds WatchPlanner::Jitter(Seconds wait) {
    return Jittered(rules_, wait, random_->Next());
}

Seconds WatchPlanner::IntervalOf(const Entry& entry, WallTime now) const {
    return IntervalFor(rules_, entry.newestTime, entry.schedule.changed, now);
}

void WatchPlanner::Restore(const WatchState& state, WallTime now) {
    // No wait the rules could have drawn reaches further than this.
    const Seconds longest = Jittered(
        rules_, std::max({rules_.staleInterval, rules_.maxBackoff, rules_.freshInterval}), 1.0);
    for (const ParcelSchedule& kept : state.parcels) {
        Entry entry;
        entry.schedule = kept;
        ParcelSchedule& s = entry.schedule;
        s.changed = std::min(s.changed, now);
        if (s.lastTry) {
            s.lastTry = std::min(*s.lastTry, now);
        }
        s.failures = std::clamp(s.failures, 0, 64);
        s.due = std::min(s.due, now + longest);
        s.morningOffset = std::clamp(s.morningOffset, Seconds(0), rules_.morningSpread);
        entries_[s.parcel] = std::move(entry);
    }
    pacer_.Restore(state.recentRequests, now);
}

WatchState WatchPlanner::State() const {
    WatchState state;
    state.parcels.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) {
        state.parcels.push_back(entry.schedule);
    }
    state.recentRequests = pacer_.Recent();
    return state;
}

void WatchPlanner::Join(const ParcelFacts& facts, WallTime now) {
    Entry entry;
    ParcelSchedule& s = entry.schedule;
    s.parcel = facts.key;
    s.lineMark = facts.lineMark;
    // A trace that says when it last moved counts from then, so a parcel stuck for weeks is
    // not watched for another month.
    s.changed = facts.newestTime ? std::min(*facts.newestTime, now) : now;
    s.morningOffset = Seconds(std::llround(random_->Next() * double(rules_.morningSpread.count())));
    entry.newestTime = facts.newestTime;
    const Seconds interval = IntervalOf(entry, now);
    if (!synced_) {
        // Found at the start without a schedule (a first run, a lost state file): when it
        // was last fetched is unknown, so the first tries are spread over one interval.
        s.due = now + Seconds(std::llround(random_->Next() * double(interval.count())));
    } else if (facts.newest) {
        s.due = now + Jitter(interval);  // just queried by hand
        s.lastTry = now;
    } else {
        // Added without a trace: its first trace is worth fetching soon.
        s.due = now + Seconds(std::llround(random_->Next() * double(rules_.newcomerWait.count())));
    }
    entries_[facts.key] = std::move(entry);
}

void WatchPlanner::Sync(const std::vector<ParcelRecord>& records, WallTime now) {
    std::set<ParcelKey> present;
    for (const ParcelRecord* record : DistinctParcels(records)) {
        const ParcelFacts facts = FactsOf(*record);
        present.insert(facts.key);
        if (facts.isSigned) {
            entries_.erase(facts.key);
            continue;
        }
        const auto found = entries_.find(facts.key);
        if (found == entries_.end()) {
            Join(facts, now);
            continue;
        }
        Entry& entry = found->second;
        entry.newestTime = facts.newestTime;
        ParcelSchedule& s = entry.schedule;
        if (s.lineMark != facts.lineMark) {
            // The stored trace moved on (a query by hand, or the write after a refresh): the
            // parcel is as good as refreshed now, and watched for another 30 days.
            s.lineMark = facts.lineMark;
            s.changed = now;
            s.lastTry = now;
            s.failures = 0;
            s.due = now + Jitter(IntervalOf(entry, now));
        }
    }
    std::erase_if(entries_, [&present](const auto& item) { return !present.contains(item.first); });
    synced_ = true;
}

bool WatchPlanner::Offered(const Entry& entry, WallTime now) const {
    if (!StillWatched(rules_, entry.schedule.changed, now)) {
        return false;
    }
    return !entry.inFlightSince || now - *entry.inFlightSince >= rules_.resultWait ||
           *entry.inFlightSince > now;
}

std::optional<DueParcel> WatchPlanner::NextDue(WallTime now) const {
    const WallTime paced = pacer_.Earliest(now);
    const Entry* best = nullptr;
    WallTime bestWhen{};
    for (const auto& [key, entry] : entries_) {
        if (!Offered(entry, now)) {
            continue;
        }
        // A due in the night moves to this parcel's place in the morning, and so does a
        // moment the pace pushes into the night; a timer waking between seven and that place
        // does not move it forward, so the morning stays spread.
        const Seconds offset = entry.schedule.morningOffset;
        const WallTime due = OutOfNight(rules_, entry.schedule.due, offset);
        const WallTime when = OutOfNight(rules_, std::max({due, paced, now}), offset);
        // The earliest moment wins; among equals the longest overdue, then the key's order.
        if (best == nullptr || when < bestWhen ||
            (when == bestWhen && entry.schedule.due < best->schedule.due)) {
            best = &entry;
            bestWhen = when;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return DueParcel{best->schedule.parcel,
                     text::Trim(tracking::ServiceCodeOf(best->schedule.parcel.company)), bestWhen};
}

void WatchPlanner::MarkSent(const ParcelKey& parcel, WallTime now) {
    pacer_.Note(now);
    const auto found = entries_.find(parcel);
    if (found != entries_.end()) {
        found->second.inFlightSince = now;
    }
}

void WatchPlanner::Record(const ParcelKey& parcel, RefreshOutcome outcome, WallTime now) {
    const auto found = entries_.find(parcel);
    if (found == entries_.end()) {
        return;
    }
    Entry& entry = found->second;
    ParcelSchedule& s = entry.schedule;
    entry.inFlightSince.reset();
    s.lastTry = now;
    if (outcome == RefreshOutcome::Failed) {
        ++s.failures;
        s.due = now + Jitter(BackoffFor(rules_, s.failures));
        return;
    }
    s.failures = 0;
    if (outcome == RefreshOutcome::Changed) {
        // The parcel moved just now: fresh, whatever the stored newest line said. The next
        // Sync reads the new line once it is stored.
        s.changed = now;
        s.due = now + Jitter(rules_.freshInterval);
        return;
    }
    s.due = now + Jitter(IntervalOf(entry, now));
}

bool WatchPlanner::IsWatched(const ParcelKey& parcel, WallTime now) const {
    const auto found = entries_.find(parcel);
    return found != entries_.end() && StillWatched(rules_, found->second.schedule.changed, now);
}

std::size_t WatchPlanner::WatchedCount(WallTime now) const {
    return std::size_t(std::count_if(entries_.begin(), entries_.end(), [&](const auto& item) {
        return StillWatched(rules_, item.second.schedule.changed, now);
    }));
}

}  // namespace tamsel::watch
