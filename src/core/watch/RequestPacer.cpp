#include "core/watch/RequestPacer.h"

#include <algorithm>
#include <cmath>

namespace tamsel::watch {

RequestPacer::RequestPacer(const WatchRules& rules, WallTime startedAt, RandomSource& random)
    : rules_(rules), random_(&random) {
    notBefore_ = startedAt + Draw(rules_.startDelayMin, rules_.startDelayMax);
}

Seconds RequestPacer::Draw(Seconds low, Seconds high) {
    const double span = double((high - low).count());
    return low + Seconds(std::llround(random_->Next() * span));
}

void RequestPacer::Restore(const std::vector<WallTime>& recent, WallTime now) {
    recent_.clear();
    for (const WallTime sent : recent) {
        if (now - sent < 1h) {
            recent_.push_back(std::min(sent, now));
        }
    }
    std::sort(recent_.begin(), recent_.end());
    while (recent_.size() > std::size_t(std::max(rules_.requestsPerHour, 1))) {
        recent_.pop_front();
    }
    if (!recent_.empty()) {
        notBefore_ = std::max(notBefore_, recent_.back() + rules_.gapMin);
    }
}

WallTime RequestPacer::Earliest(WallTime now) const {
    // Never further ahead than a gap or a start delay could reach: past that, the clock was
    // set back after the wait was drawn.
    const Seconds longest = std::max(rules_.gapMax, rules_.startDelayMax);
    WallTime earliest = std::min(notBefore_, now + longest);
    const std::size_t cap = std::size_t(std::max(rules_.requestsPerHour, 1));
    if (recent_.size() >= cap) {
        // The request that would be one too many in the hour after it.
        const WallTime oldest = std::min(recent_[recent_.size() - cap], now);
        earliest = std::max(earliest, oldest + 1h);
    }
    return earliest;
}

void RequestPacer::Note(WallTime sent) {
    for (WallTime& earlier : recent_) {
        earlier = std::min(earlier, sent);  // a clock set back: count them as made now
    }
    recent_.push_back(sent);
    while (recent_.size() > std::size_t(std::max(rules_.requestsPerHour, 1))) {
        recent_.pop_front();
    }
    notBefore_ = sent + Draw(rules_.gapMin, rules_.gapMax);
}

}  // namespace tamsel::watch
