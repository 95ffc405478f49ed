#pragma once
// The work of an export and an import on the store's engine, for HistoryStore, which holds
// the store lock around it: every record read with its fields, and an import's plan
// (HistoryMerge.h) written as one change.

#include <vector>

#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryMerge.h"

namespace tamsel::history {

// Every record of the current store, in record order, marked ones too.
Status ReadAllRecords(RecordFileEngine& engine, std::vector<HistoryRecord>& records);

// Weighs `records` against the current store's and writes the outcome as one change (one
// ApplyRecordChanges): all of it or, after a failure, none. `counts` is set only when it was
// written.
Status ImportRecords(RecordFileEngine& engine, const std::vector<HistoryRecord>& records,
                     ImportCounts& counts);

}  // namespace tamsel::history
