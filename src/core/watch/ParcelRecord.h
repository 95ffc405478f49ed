#pragma once
// A history record as the watch sees it, and what it reads from one: which parcel it is, its
// newest trace line, whether it is signed for.
//
// A trace is stored as two texts, times and descriptions, each line followed by CR LF (see
// HistoryStore.h). The service lists a trace newest line first; a trace listed the other way
// round is recognised by its times (its last line dated later than its first).

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/history/store/HistoryStore.h"
#include "core/text/GbkText.h"
#include "core/watch/LocalTime.h"

namespace tamsel::watch {

using text::ByteSet;
using text::Text;

// One record of the history store, its fields as stored (GBK).
struct ParcelRecord {
    Text number;           // 单号, as typed
    Text company;          // 公司
    Text remark;           // 备注
    ByteSet times;         // 时间
    ByteSet descriptions;  // 内容
};

// Which parcel a record stands for: its company and its number without surrounding blanks
// (the number a query sends). Records that share both are one parcel.
struct ParcelKey {
    Text company;
    Text number;
    friend auto operator<=>(const ParcelKey&, const ParcelKey&) = default;
};
ParcelKey KeyOf(const ParcelRecord& record);

// The newest line of a trace; nothing for a trace without lines.
std::optional<history::TraceRow> NewestLineOf(std::string_view times,
                                              std::string_view descriptions);

// A fingerprint of a newest line (its time and its text), to notice that a stored trace has
// changed since the watch last looked; 0 stands for no line.
std::uint64_t LineMarkOf(const std::optional<history::TraceRow>& line);

// What the watch's decisions read from a record.
struct ParcelFacts {
    ParcelKey key;
    bool isSigned = false;                    // by the history list's rule (IsSigned)
    std::optional<history::TraceRow> newest;  // the newest line
    std::optional<WallTime> newestTime;       // its time, when it reads as one
    std::uint64_t lineMark = 0;               // LineMarkOf(newest)
};
ParcelFacts FactsOf(const ParcelRecord& record);

// The first record of each parcel, in record order (the one a refresh updates, as the store's
// update takes the first record that holds the number).
std::vector<const ParcelRecord*> DistinctParcels(const std::vector<ParcelRecord>& records);

}  // namespace tamsel::watch
