/*
 * Decides an import on plain vectors. KeyOf turns a trace's CR LF separated time lines into a
 * comparable key, and IsNewerTrace and NewestTimeOf are built on it. PlanImport walks the imported
 * records once against a map from each number to its holder. It collects the additions and at most
 * one update per stored record, which the caller writes as one change.
 */
#include "core/history/store/HistoryMerge.h"

#include <algorithm>
#include <map>
#include <variant>

namespace tamsel::history {
namespace {

// Members compare in declaration order, so newest decides first and the line count breaks ties:
// two traces with the same newest line and 3 lines against 2 make the 3-line one newer.
struct TraceKey {
    text::Text newest;
    std::size_t lines = 0;
    auto operator<=>(const TraceKey&) const = default;
};

TraceKey KeyOf(std::string_view times) {
    const std::vector<text::Text> lines = text::Split(times, text::kCrLf);
    TraceKey key;
    key.lines = lines.size();
    for (const text::Text& line : lines) {
        key.newest = std::max(key.newest, line);
    }
    return key;
}

}  // namespace

text::Text NewestTimeOf(std::string_view times) {
    return KeyOf(times).newest;
}

bool IsNewerTrace(std::string_view times, std::string_view thanTimes) {
    return KeyOf(times) > KeyOf(thanTimes);
}

ImportPlan PlanImport(const std::vector<StoredTrace>& stored,
                      const std::vector<HistoryRecord>& imported) {
    ImportPlan plan;
    // Where each number is held: a stored record (its 0-based position) or an addition of
    // this import (its index).
    struct Addition {
        std::size_t index;
    };
    using Holder = std::variant<std::int64_t, Addition>;
    std::map<text::Text, Holder> holders;
    for (std::size_t p = 0; p < stored.size(); ++p) {
        if (!stored[p].deleted) {
            // try_emplace leaves an existing entry, so a later stored record with the same number
            // never displaces the first holder.
            holders.try_emplace(stored[p].number, std::int64_t(p));  // the first one holding it
        }
    }
    std::map<std::int64_t, ImportPlan::Update> updates;
    for (const HistoryRecord& record : imported) {
        const auto found = holders.find(record.number);
        if (found == holders.end()) {
            // Recorded so that a later duplicate in the file is weighed against this addition
            // rather than being added a second time.
            holders.emplace(record.number, Addition{plan.additions.size()});
            plan.additions.push_back(record);
            ++plan.counts.added;
            continue;
        }
        if (const auto* addition = std::get_if<Addition>(&found->second)) {
            HistoryRecord& earlier = plan.additions[addition->index];
            if (IsNewerTrace(record.times, earlier.times)) {
                earlier.times = record.times;
                earlier.descriptions = record.descriptions;
                ++plan.counts.updated;
            } else {
                ++plan.counts.kept;
            }
            continue;
        }
        const std::int64_t position = std::get<std::int64_t>(found->second);
        const auto pending = updates.find(position);
        // A pending update is what earlier duplicates in the file left, so a second imported copy
        // of a number must beat that trace, not the stored one.
        const std::string_view current =
            pending != updates.end() ? std::string_view(pending->second.times)
                                     : std::string_view(stored[std::size_t(position)].times);
        if (!IsNewerTrace(record.times, current)) {
            ++plan.counts.kept;
            continue;
        }
        updates[position] = {position, record.times, record.descriptions};
        ++plan.counts.updated;
    }
    for (auto& [position, update] : updates) {
        plan.updates.push_back(std::move(update));
    }
    return plan;
}

}  // namespace tamsel::history
