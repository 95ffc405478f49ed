#pragma once
// Bringing the records of an exported history into a store: which are added, which stored
// traces are replaced and which are kept. Decided here on plain data; the store writes the
// outcome as one change (HistoryStore::ImportHistoryRecords).
//
// THE RULES, for each imported record in the order of the file:
//  - a number that no record holds (compared byte for byte with each record's 单号; a record
//    marked deleted holds nothing) is added after the last record, with its company, trace
//    and remark as given;
//  - a number that a record holds already keeps that record (the first one holding it): its
//    单号, 公司 and 备注 stay as they are, and it takes the imported 时间 and 内容 only when
//    the imported trace is newer (IsNewerTrace);
//  - a number that stands in the file more than once: each later record is weighed against
//    what the earlier ones left, as if they had been imported before it.
// Each imported record counts once: added, updated (its trace replaced one) or kept.
//
// NEWER. A trace's key is its newest time and its number of lines: the greatest of its time
// lines, compared as bytes (the service's "YYYY-MM-DD hh:mm:ss" times order so), then the
// count of time lines. A trace is newer than another when its key is greater: a later newest
// line, or the same newest line with more lines after it. No trace has the least key, so any
// trace is newer than none; two traces with equal keys count as the same, and the stored one
// is kept.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::history {

// One record of a history, as the exports write it and the imports read it. GBK texts.
struct HistoryRecord {
    std::int64_t position = 0;  // 1-based place in the table; 0 for one not read from a store
    std::int32_t id = 0;        // the RecordId, negative while marked deleted; 0 when unknown
    text::Text number;
    text::Text company;
    text::Text remark;
    text::ByteSet times;         // time lines, each followed by CR LF
    text::ByteSet descriptions;  // description lines, each followed by CR LF
    int line = 0;                // where an imported record begins in its file
};

// The newest time of a trace: its greatest time line as bytes; empty for no lines.
text::Text NewestTimeOf(std::string_view times);
// Whether the trace with the time lines `times` is newer than the one with `thanTimes`.
bool IsNewerTrace(std::string_view times, std::string_view thanTimes);

struct ImportCounts {
    std::int64_t added = 0;
    std::int64_t updated = 0;
    std::int64_t kept = 0;
    bool operator==(const ImportCounts&) const = default;
};

// What the store holds of one record, in record order: what an import weighs against.
struct StoredTrace {
    text::Text number;
    text::ByteSet times;
    bool deleted = false;  // marked deleted: it holds no number
};

struct ImportPlan {
    struct Update {
        std::int64_t position = 0;  // 0-based
        text::ByteSet times;
        text::ByteSet descriptions;
    };
    std::vector<Update> updates;           // at most one per record, in record order
    std::vector<HistoryRecord> additions;  // in the order they are appended
    ImportCounts counts;
};

ImportPlan PlanImport(const std::vector<StoredTrace>& stored,
                      const std::vector<HistoryRecord>& imported);

}  // namespace tamsel::history
