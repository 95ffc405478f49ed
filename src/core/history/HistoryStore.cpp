// The store operations of the history, serialised by the operation gate.
#include "core/history/HistoryStore.h"

#include <array>

#include "core/history/HistoryFiles.h"
#include "core/history/HistoryTable.h"

namespace tamsel::history {
namespace {

// Records read per call during walks: bounds the memory of a walk over a large store.
constexpr std::int64_t kWalkChunk = 4096;

WriteResult Failed(Status status) {
    return {WriteOutcome::Failed, 0, std::move(status)};
}

}  // namespace

HistoryStore::HistoryStore(std::filesystem::path programDirectory, Options options)
    : directory_(std::move(programDirectory)),
      engine_(RecordFileEngine::Options{options.lockWait}) {}

std::filesystem::path HistoryStore::TablePath() const {
    return directory_ / "Date.edb";
}
std::filesystem::path HistoryStore::BlockPath() const {
    return directory_ / "Date.edt";
}

void HistoryStore::SetChangeHandler(std::function<void()> handler) {
    onChange_ = std::move(handler);
}

template <typename R, typename Work>
Dispatch HistoryStore::Submit(bool changes, Work work, Completion<R> done) {
    const bool ran = gate_.Run([this, changes, work = std::move(work),
                                done = std::move(done)]() -> OperationGate::Completion {
        R result = work();
        return [this, changes, done, result = std::move(result)] {
            if (changes && onChange_) {
                onChange_();
            }
            if (done) {
                done(result);
            }
        };
    });
    return ran ? Dispatch::Ran : Dispatch::Deferred;
}

// Opens the store by the full path of <directory>/Date (or selects it when it is open),
// runs `work` once and closes the store again.
template <typename Work>
Status HistoryStore::WithStore(Work work) {
    const std::string name = (directory_ / "Date").string();
    Status opened = engine_.IsStoreOpen(name) ? engine_.SelectStore(name) : engine_.OpenStore(name);
    if (!opened.ok()) {
        return opened;
    }
    Status status = work();
    engine_.CloseStore(name);
    return status;
}

Dispatch HistoryStore::AddHistoryRecord(const Text& number, const Text& company,
                                        const ByteSet& times, const ByteSet& descriptions,
                                        const Text& remark, Completion<WriteResult> done) {
    auto work = [this, number, company, times, descriptions, remark] {
        WriteResult result;
        result.status = WithStore([&]() -> Status {
            if (auto s = engine_.GoLast(); !s.ok()) {
                return s;
            }
            if (auto s = engine_.AddEmptyRecord(); !s.ok()) {
                return s;
            }
            const std::array<FieldValue, 5> values = {{{field::kNumber, number},
                                                       {field::kCompany, company},
                                                       {field::kTimes, times},
                                                       {field::kDescriptions, descriptions},
                                                       {field::kRemark, remark}}};
            result.position = engine_.Position().value + 1;
            return engine_.WriteFields(values);
        });
        result.outcome = result.status.ok() ? WriteOutcome::Written : WriteOutcome::Failed;
        return result;
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

// The 1-based position of the record meant by a list entry: the one at `position` when it
// still holds `number` (or shows `entryText`, when given), else the first record that does;
// 0 when none does.
Result<std::int64_t> HistoryStore::LocateRecord(std::int64_t position, const Text& number,
                                                const Text& entryText) {
    auto count = engine_.RecordCount();
    if (!count.ok()) {
        return count.status;
    }
    const std::array<FieldRef, 1> numberOnly = {field::kNumber};
    const std::array<FieldRef, 4> entryFields = {field::kRemark, field::kDescriptions,
                                                 field::kNumber, field::kCompany};
    auto matches = [&](const RecordRow& row, bool full) {
        if (!full) {
            return row.values[0] == number;
        }
        return row.values[2] == number ||
               HistoryEntryText(row.values[0], row.values[1], row.values[2], row.values[3]) ==
                   entryText;
    };
    const bool byText = !entryText.empty();
    if (position >= 1 && position <= count.value) {
        auto rows = engine_.ReadRecords(position - 1, 1,
                                        byText ? std::span<const FieldRef>(entryFields)
                                               : std::span<const FieldRef>(numberOnly));
        if (rows.ok() && rows.value.size() == 1 && matches(rows.value[0], byText)) {
            return position;
        }
    }
    // Search by number first, then (for a broken entry) by the entry's text.
    for (const bool full : {false, true}) {
        if (full && !byText) {
            break;
        }
        for (std::int64_t first = 0; first < count.value; first += kWalkChunk) {
            auto rows = engine_.ReadRecords(first, kWalkChunk,
                                            full ? std::span<const FieldRef>(entryFields)
                                                 : std::span<const FieldRef>(numberOnly));
            if (!rows.ok()) {
                return rows.status;
            }
            for (const auto& row : rows.value) {
                if (full ? matches(row, true) : row.values[0] == number) {
                    return row.position + 1;
                }
            }
        }
    }
    return std::int64_t{0};
}

Dispatch HistoryStore::UpdateHistoryTrace(const Text& number, const Text& company,
                                          const ByteSet& times, const ByteSet& descriptions,
                                          std::int64_t position, Completion<WriteResult> done) {
    auto work = [this, number, company, times, descriptions, position] {
        WriteResult result;
        result.status = WithStore([&]() -> Status {
            auto target = LocateRecord(position, text::Trim(number), {});
            if (!target.ok()) {
                return target.status;
            }
            if (target.value == 0) {
                result.outcome = WriteOutcome::RecordGone;
                return {};
            }
            engine_.GoFirst();
            if (auto s = engine_.GoTo(target.value); !s.ok()) {
                return s;
            }
            const std::array<FieldValue, 4> values = {{{field::kNumber, number},
                                                       {field::kCompany, company},
                                                       {field::kTimes, times},
                                                       {field::kDescriptions, descriptions}}};
            result.outcome = WriteOutcome::Written;
            result.position = target.value;
            return engine_.WriteFields(values);
        });
        if (!result.status.ok()) {
            return Failed(std::move(result.status));
        }
        return result;
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::SaveRemark(const Text& remark, std::int64_t position, const Text& entryText,
                                  Completion<WriteResult> done) {
    auto work = [this, remark, position, entryText] {
        WriteResult result;
        result.status = WithStore([&]() -> Status {
            auto target = LocateRecord(position, EntryNumberOf(entryText), entryText);
            if (!target.ok()) {
                return target.status;
            }
            if (target.value == 0) {
                result.outcome = WriteOutcome::RecordGone;
                return {};
            }
            engine_.GoFirst();
            if (auto s = engine_.GoTo(target.value); !s.ok()) {
                return s;
            }
            result.outcome = WriteOutcome::Written;
            result.position = target.value;
            return engine_.WriteField(field::kRemark, remark);
        });
        if (!result.status.ok()) {
            return Failed(std::move(result.status));
        }
        return result;
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::ReloadHistoryList(Completion<ListResult> done) {
    auto work = [this] {
        ListResult result;
        result.status = WithStore([&]() -> Status {
            auto count = engine_.RecordCount();
            if (!count.ok()) {
                return count.status;
            }
            const std::array<FieldRef, 4> fields = {field::kDescriptions, field::kRemark,
                                                    field::kNumber, field::kCompany};
            result.entries.reserve(std::size_t(count.value));
            for (std::int64_t first = 0; first < count.value; first += kWalkChunk) {
                auto rows = engine_.ReadRecords(first, kWalkChunk, fields);
                if (!rows.ok()) {
                    return rows.status;
                }
                for (const auto& row : rows.value) {
                    result.entries.push_back(HistoryEntryText(row.values[1], row.values[0],
                                                              row.values[2], row.values[3]));
                }
            }
            return {};
        });
        return result;
    };
    return Submit<ListResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::ShowStoredTrace(const Text& entryNumber, platform::EventLoop* loop,
                                       Completion<TraceResult> done) {
    auto work = [this, entryNumber, loop] {
        TraceResult result;
        result.status = WithStore([&]() -> Status {
            engine_.GoFirst();
            auto count = engine_.RecordCount();
            if (!count.ok()) {
                return count.status;
            }
            const std::array<FieldRef, 1> numberOnly = {field::kNumber};
            const std::array<FieldRef, 2> trace = {field::kTimes, field::kDescriptions};
            for (std::int64_t first = 0; first < count.value; first += kWalkChunk) {
                auto rows = engine_.ReadRecords(first, kWalkChunk, numberOnly);
                if (!rows.ok()) {
                    return rows.status;
                }
                for (const auto& row : rows.value) {
                    if (row.values[0] == entryNumber) {
                        auto lines = engine_.ReadRecords(row.position, 1, trace);
                        if (lines.ok() && !lines.value.empty()) {
                            const auto& v = lines.value.front().values;
                            for (auto& r : TraceRowsOf(v[0], v[1])) {
                                result.rows.push_back(std::move(r));
                            }
                        }
                    }
                    if (loop != nullptr) {
                        loop->ProcessPendingEvents();
                    }
                }
            }
            return {};
        });
        return result;
    };
    return Submit<TraceResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::DeleteCheckedEntries(const std::vector<Text>& checkedNumbers,
                                            platform::EventLoop* loop,
                                            Completion<DeleteResult> done) {
    auto work = [this, checkedNumbers, loop] {
        DeleteResult result;
        result.status = WithStore([&]() -> Status {
            engine_.GoFirst();
            auto count = engine_.RecordCount();
            if (!count.ok()) {
                return count.status;
            }
            const std::array<FieldRef, 1> numberOnly = {field::kNumber};
            std::int64_t marked = 0;
            for (std::int64_t first = 0; first < count.value; first += kWalkChunk) {
                auto rows = engine_.ReadRecords(first, kWalkChunk, numberOnly);
                if (!rows.ok()) {
                    return rows.status;
                }
                for (const auto& row : rows.value) {
                    for (const auto& number : checkedNumbers) {
                        const bool match = row.values[0] == number;
                        if (match) {
                            engine_.GoTo(row.position + 1);
                            if (auto s = engine_.MarkDeleted(); !s.ok()) {
                                return s;
                            }
                            ++marked;
                        }
                        if (loop != nullptr) {
                            loop->ProcessPendingEvents();
                        }
                        if (match) {
                            break;
                        }
                    }
                }
            }
            if (marked == 0) {
                return {};
            }
            auto before = engine_.RecordCount();
            if (auto s = engine_.Purge(); !s.ok()) {
                return s;
            }
            auto after = engine_.RecordCount();
            if (before.ok() && after.ok()) {
                result.removed = before.value - after.value;
            }
            return {};
        });
        return result;
    };
    return Submit<DeleteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::EnsureHistoryFiles(Completion<FilesResult> done) {
    auto work = [this] {
        FilesResult result;
        result.status = CreateIfMissing(TablePath(), EmptyTableTemplate());
        // The block file independently of the table file.
        auto blocks = CreateIfMissing(BlockPath(), EmptyBlockTemplate());
        if (result.status.ok()) {
            result.status = std::move(blocks);
        }
        return result;
    };
    return Submit<FilesResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::ResetHistoryFiles(Completion<FilesResult> done) {
    auto work = [this] {
        FilesResult result;
        result.status = ReplaceKeepingBackup(TablePath(), EmptyTableTemplate());
        if (result.status.ok()) {
            result.status = ReplaceKeepingBackup(BlockPath(), EmptyBlockTemplate());
        }
        return result;
    };
    return Submit<FilesResult>(true, std::move(work), std::move(done));
}

}  // namespace tamsel::history
