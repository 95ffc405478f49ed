/*
 * Derives a parcel's identity, its newest trace line and a fingerprint of that line from a stored
 * history record. FactsOf gathers these, with NewestLineOf choosing between the first and last
 * rows by their parsed times and LineMarkOf hashing the chosen row. DistinctParcels keeps the
 * first record of each key.
 */
#include "core/watch/ParcelRecord.h"

#include <set>

namespace tamsel::watch {

ParcelKey KeyOf(const ParcelRecord& record) {
    return {record.company, text::Trim(record.number)};
}

std::optional<history::TraceRow> NewestLineOf(std::string_view times,
                                              std::string_view descriptions) {
    std::vector<history::TraceRow> rows = history::TraceRowsOf(times, descriptions);
    if (rows.empty()) {
        return std::nullopt;
    }
    const auto first = ParseLineTime(rows.front().time);
    const auto last = ParseLineTime(rows.back().time);
    // Only a last row dated strictly later picks the back; unreadable or equal times fall back to
    // the front, the service's newest-first order.
    if (first && last && *last > *first) {
        return std::move(rows.back());  // listed oldest first
    }
    return std::move(rows.front());
}

std::uint64_t LineMarkOf(const std::optional<history::TraceRow>& line) {
    if (!line) {
        return 0;
    }
    // FNV-1a over the time, a separator no text holds, and the description.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto add = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
    };
    add(line->time);
    // The separator keeps a time "1" with text "23" apart from a time "12" with text "3".
    add(std::string_view("\r\n", 2));
    add(line->description);
    return hash == 0 ? 1 : hash;  // 0 is kept for "no line"
}

ParcelFacts FactsOf(const ParcelRecord& record) {
    ParcelFacts facts;
    facts.key = KeyOf(record);
    facts.isSigned = history::IsSigned(record.descriptions);
    facts.newest = NewestLineOf(record.times, record.descriptions);
    if (facts.newest) {
        facts.newestTime = ParseLineTime(facts.newest->time);
    }
    facts.lineMark = LineMarkOf(facts.newest);
    return facts;
}

std::vector<const ParcelRecord*> DistinctParcels(const std::vector<ParcelRecord>& records) {
    std::vector<const ParcelRecord*> first;
    std::set<ParcelKey> seen;
    for (const ParcelRecord& record : records) {
        // insert reports false for a key already seen, so later records of the same parcel are
        // dropped.
        if (seen.insert(KeyOf(record)).second) {
            first.push_back(&record);
        }
    }
    return first;
}

}  // namespace tamsel::watch
