#pragma once
// A real history store in a temporary folder, for the watch tests that follow a refresh into
// the files: its records read back as the watch takes them, and a refresh's trace written as
// the gui writes it.

#include <gtest/gtest.h>

#include <vector>

#include "core/history/store/HistoryStore.h"
#include "core/watch/ParcelRecord.h"
#include "core/watch/TraceChange.h"
#include "support/TempDir.h"

namespace tamsel::watch::testing {

class StoredHistory {
  public:
    StoredHistory() : store_(dir_.path()) { store_.EnsureHistoryFiles(); }

    const std::filesystem::path& Folder() const { return dir_.path(); }

    void Add(const ParcelRecord& record) {
        history::WriteResult result;
        store_.AddHistoryRecord(record.number, record.company, record.times, record.descriptions,
                                record.remark, [&](const history::WriteResult& r) { result = r; });
        ASSERT_EQ(result.outcome, history::WriteOutcome::Written) << result.status.detail;
    }

    // Every record, through the store's own operations: the list for numbers, companies and
    // remarks (remarks without "-"), the stored trace for each number.
    std::vector<ParcelRecord> Records() {
        history::ListResult list;
        store_.ReloadHistoryList([&](const history::ListResult& r) { list = r; });
        EXPECT_TRUE(list.status.ok()) << list.status.detail;
        std::vector<ParcelRecord> records;
        for (std::size_t i = 0; i < list.entries.size(); ++i) {
            ParcelRecord record;
            record.number = list.numbers[i];
            const auto parts = history::SplitHistoryEntry(list.entries[i]);
            EXPECT_TRUE(parts.has_value());
            record.company = parts ? parts->company : text::Text();
            record.remark = history::RemarkPrefillOf(list.entries[i]);
            history::TraceResult trace;
            store_.ShowStoredTrace(record.number, nullptr,
                                   [&](const history::TraceResult& r) { trace = r; });
            for (const history::TraceRow& row : trace.rows) {
                record.times += row.time + "\r\n";
                record.descriptions += row.description + "\r\n";
            }
            records.push_back(std::move(record));
        }
        return records;
    }

    // Stores a refresh's trace into the record of its number, as the gui does; true when
    // written.
    bool Write(const RefreshDecision& decision) {
        const int position = history::FindHistoryNumber(NumbersNow(), decision.payload.number);
        history::WriteResult result;
        store_.UpdateHistoryTrace(decision.payload.number, decision.payload.company,
                                  decision.payload.times, decision.payload.texts, position,
                                  [&](const history::WriteResult& r) { result = r; });
        return result.outcome == history::WriteOutcome::Written;
    }

  private:
    std::vector<text::Text> NumbersNow() {
        history::ListResult list;
        store_.ReloadHistoryList([&](const history::ListResult& r) { list = r; });
        return list.numbers;
    }

    test::TempDir dir_;
    history::HistoryStore store_;
};

}  // namespace tamsel::watch::testing
