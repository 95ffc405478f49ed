/*
 * Runs an export and an import over the engine's records. ReadAllRecords copies each scanned row
 * into a HistoryRecord. ImportRecords scans numbers and times, lets PlanImport decide, and turns
 * the plan into one list of record changes: updates first, then appends.
 */
#include "core/history/store/HistoryRecords.h"

#include <array>

#include "core/history/store/HistoryTable.h"

namespace tamsel::history {

Status ReadAllRecords(RecordFileEngine& engine, std::vector<HistoryRecord>& records) {
    const std::array<FieldRef, 5> fields = {field::kNumber, field::kCompany, field::kRemark,
                                            field::kTimes, field::kDescriptions};
    return engine.ScanRecords(0, INT64_MAX, fields, [&](const RecordView& row) {
        const auto& v = row.values;
        // Scan positions are 0-based while the stored position is 1-based; line stays 0 because
        // these records were not read from a file.
        records.push_back({.position = row.position + 1,
                           .id = row.id,
                           .number = text::Text(v[0]),
                           .company = text::Text(v[1]),
                           .remark = text::Text(v[2]),
                           .times = text::ByteSet(v[3]),
                           .descriptions = text::ByteSet(v[4])});
        return true;
    });
}

Status ImportRecords(RecordFileEngine& engine, const std::vector<HistoryRecord>& records,
                     ImportCounts& counts) {
    std::vector<StoredTrace> stored;
    const std::array<FieldRef, 2> fields = {field::kNumber, field::kTimes};
    auto read = engine.ScanRecords(0, INT64_MAX, fields, [&](const RecordView& row) {
        // PlanImport takes the index in stored as the record's 0-based position, so this relies on
        // the scan yielding every record once, in order from 0. A negative id marks the record
        // deleted.
        stored.push_back({text::Text(row.values[0]), text::ByteSet(row.values[1]), row.id < 0});
        return true;
    });
    if (!read.ok()) {
        return read;
    }
    const ImportPlan plan = PlanImport(stored, records);
    std::vector<RecordChange> changes;
    changes.reserve(plan.updates.size() + plan.additions.size());
    for (const auto& update : plan.updates) {
        changes.push_back(
            {update.position,
             {{field::kTimes, update.times}, {field::kDescriptions, update.descriptions}}});
    }
    // A new record's fields in the order AddHistoryRecord writes them, so that its blocks are
    // taken in the same order too.
    for (const HistoryRecord& r : plan.additions) {
        changes.push_back({RecordChange::kAppendRecord,
                           {{field::kNumber, r.number},
                            {field::kCompany, r.company},
                            {field::kTimes, r.times},
                            {field::kDescriptions, r.descriptions},
                            {field::kRemark, r.remark}}});
    }
    if (auto s = engine.ApplyRecordChanges(changes); !s.ok()) {
        return s;
    }
    // Set only after the change was applied, so a failed read or write leaves the caller's counts
    // untouched.
    counts = plan.counts;
    return {};
}

}  // namespace tamsel::history
