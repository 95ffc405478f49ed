// The store operations of the history, serialised by the operation gate.
#include "core/history/HistoryStore.h"

#include <array>

#include "core/history/HistoryFiles.h"
#include "core/history/HistoryTable.h"

namespace tamsel::history {
namespace {

// Records read per call during walks: bounds the memory of a walk over a large store.
constexpr std::int64_t kWalkChunk = 4096;

// A failure carries position 0 alongside the status.
WriteResult Failed(Status status) {
    return {WriteOutcome::Failed, 0, std::move(status)};
}

}  // namespace

// The store is opened by the path <directory>/Date; TablePath and BlockPath are the same name with
// .edb and .edt.
HistoryStore::HistoryStore(std::filesystem::path programDirectory, Options options)
    : directory_(std::move(programDirectory)),
      storeName_((directory_ / "Date").string()),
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
    // The work runs inside the gate and returns a closure that delivers its moved result; on
    // completion onChange_ fires first, only for changing operations, then done. Ran is returned
    // when gate_.Run returns true, Deferred otherwise.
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
    const std::string& name = storeName_;
    // An open store is only selected; a failed open or select returns before the work runs.
    Status opened = engine_.IsStoreOpen(name) ? engine_.SelectStore(name) : engine_.OpenStore(name);
    if (!opened.ok()) {
        return opened;
    }
    Status status = work();
    // The store is closed after the work whether or not the work succeeded.
    engine_.CloseStore(name);
    return status;
}

Dispatch HistoryStore::AddHistoryRecord(const Text& number, const Text& company,
                                        const ByteSet& times, const ByteSet& descriptions,
                                        const Text& remark, Completion<WriteResult> done) {
    // The arguments are captured by copy, since the work may run after this call has returned
    // (Deferred).
    auto work = [this, number, company, times, descriptions, remark] {
        WriteResult result;
        result.status = WithStore([&]() -> Status {
            // AddEmptyRecord and the five writes in one: the new record goes after the last
            // one, wherever the current position is.
            const std::array<FieldValue, 5> values = {{{field::kNumber, number},
                                                       {field::kCompany, company},
                                                       {field::kTimes, times},
                                                       {field::kDescriptions, descriptions},
                                                       {field::kRemark, remark}}};
            if (auto s = engine_.AppendRecord(values); !s.ok()) {
                return s;
            }
            // The engine's position is 0-based; callers get it 1-based, as GoTo and LocateRecord
            // take it.
            result.position = engine_.Position().value + 1;
            return {};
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
    // The entry's record shows its number, or, for an entry that a remark with "-" broke,
    // the entry's text.
    const bool byText = !entryText.empty();
    const std::array<FieldRef, 4> fields = {field::kNumber, field::kRemark, field::kDescriptions,
                                            field::kCompany};
    // Without entryText only the number field is read; with it all four, ordered as
    // HistoryEntryText takes them: number, remark, descriptions, company.
    const std::span<const FieldRef> wanted(fields.data(), byText ? 4 : 1);
    auto shows = [&](const RecordView& row, bool byNumber) {
        return byNumber ? row.values[0] == number
                        : HistoryEntryText(row.values[1], row.values[2], row.values[0],
                                           row.values[3]) == entryText;
    };
    std::int64_t found = 0;
    // The hinted record is checked first with a one-record scan at its 0-based index;
    // NoCurrentRecord (a position past the end) just falls through to the full search.
    if (position >= 1) {
        auto s = engine_.ScanRecords(position - 1, 1, wanted, [&](const RecordView& row) {
            found = shows(row, true) || (byText && shows(row, false)) ? position : 0;
            return false;
        });
        if (!s.ok() && s.error != Error::NoCurrentRecord) {
            return s;
        }
    }
    // Search by number first, then by the entry's text.
    for (const bool byNumber : {true, false}) {
        // The text pass runs only when entryText was given and the number pass found nothing.
        if (found != 0 || (!byNumber && !byText)) {
            break;
        }
        // The first match wins; e.g. a number held by the record at 0-based 2 gives 3.
        auto s = engine_.ScanRecords(0, INT64_MAX, wanted, [&](const RecordView& row) {
            if (shows(row, byNumber)) {
                found = row.position + 1;
                return false;
            }
            return true;
        });
        if (!s.ok()) {
            return s;
        }
    }
    return found;
}

WriteResult HistoryStore::WriteLocatedRecord(std::int64_t position, const Text& number,
                                             const Text& entryText,
                                             std::span<const FieldValue> values) {
    WriteResult result;
    result.status = WithStore([&]() -> Status {
        auto target = LocateRecord(position, number, entryText);
        if (!target.ok()) {
            return target.status;
        }
        // No matching record is reported as RecordGone with an ok status, not as a failure.
        if (target.value == 0) {
            result.outcome = WriteOutcome::RecordGone;
            return {};
        }
        engine_.GoFirst();
        if (auto s = engine_.GoTo(target.value); !s.ok()) {
            return s;
        }
        // Written is set before the write; if WriteFields fails, the whole result is replaced with
        // Failed and position 0.
        result.outcome = WriteOutcome::Written;
        result.position = target.value;
        return engine_.WriteFields(values);
    });
    if (!result.status.ok()) {
        return Failed(std::move(result.status));
    }
    return result;
}

Dispatch HistoryStore::UpdateHistoryTrace(const Text& number, const Text& company,
                                          const ByteSet& times, const ByteSet& descriptions,
                                          std::int64_t position, Completion<WriteResult> done) {
    auto work = [this, number, company, times, descriptions, position] {
        const std::array<FieldValue, 4> values = {{{field::kNumber, number},
                                                   {field::kCompany, company},
                                                   {field::kTimes, times},
                                                   {field::kDescriptions, descriptions}}};
        // The number is trimmed only for locating the record; the stored value keeps it as given.
        return WriteLocatedRecord(position, text::Trim(number), {}, values);
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::SaveRemark(const Text& remark, std::int64_t position, const Text& entryText,
                                  Completion<WriteResult> done) {
    auto work = [this, remark, position, entryText] {
        const std::array<FieldValue, 1> values = {{{field::kRemark, remark}}};
        // The record is located both by the number taken from the entry and by the entry's full
        // text, for entries a remark containing "-" broke.
        return WriteLocatedRecord(position, EntryNumberOf(entryText), entryText, values);
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::ReloadHistoryList(Completion<ListResult> done) {
    auto work = [this] {
        ListResult result;
        result.status = WithStore([&]() -> Status {
            // The count both sizes the reserves and bounds the scan.
            auto count = engine_.RecordCount();
            if (!count.ok()) {
                return count.status;
            }
            const std::array<FieldRef, 4> fields = {field::kDescriptions, field::kRemark,
                                                    field::kNumber, field::kCompany};
            result.entries.reserve(std::size_t(count.value));
            result.numbers.reserve(std::size_t(count.value));
            // Entry texts straight from the files' bytes: nothing is copied but the texts.
            return engine_.ScanRecords(0, count.value, fields, [&](const RecordView& row) {
                // entries and numbers are filled in step, one element per record in store order.
                result.entries.push_back(
                    HistoryEntryText(row.values[1], row.values[0], row.values[2], row.values[3]));
                result.numbers.emplace_back(row.values[2]);
                return true;
            });
        });
        return result;
    };
    // A reload changes nothing, so no change notification.
    return Submit<ListResult>(false, std::move(work), std::move(done));
}

Status HistoryStore::WalkNumbers(
    const std::function<Status(std::int64_t position, const Text& number)>& visit) {
    engine_.GoFirst();
    auto count = engine_.RecordCount();
    if (!count.ok()) {
        return count.status;
    }
    const std::array<FieldRef, 1> numberOnly = {field::kNumber};
    // Reads kWalkChunk records at a time; e.g. 10000 records are read at 0, 4096 and 8192. The
    // first failing visit stops the walk and its status is returned.
    for (std::int64_t first = 0; first < count.value; first += kWalkChunk) {
        auto rows = engine_.ReadRecords(first, kWalkChunk, numberOnly);
        if (!rows.ok()) {
            return rows.status;
        }
        for (const auto& row : rows.value) {
            if (auto s = visit(row.position, row.values[0]); !s.ok()) {
                return s;
            }
        }
    }
    return {};
}

Dispatch HistoryStore::ShowStoredTrace(const Text& entryNumber, platform::EventLoop* loop,
                                       Completion<TraceResult> done) {
    auto work = [this, entryNumber, loop] {
        TraceResult result;
        result.status = WithStore([&]() -> Status {
            const std::array<FieldRef, 2> trace = {field::kTimes, field::kDescriptions};
            return WalkNumbers([&](std::int64_t position, const Text& number) -> Status {
                // Every record holding the number adds its rows, in store order; a record whose
                // trace cannot be read adds none.
                if (number == entryNumber) {
                    auto lines = engine_.ReadRecords(position, 1, trace);
                    if (lines.ok() && !lines.value.empty()) {
                        const auto& v = lines.value.front().values;
                        for (auto& r : TraceRowsOf(v[0], v[1])) {
                            result.rows.push_back(std::move(r));
                        }
                    }
                }
                // Pending events are processed once per record walked, so a long walk keeps the
                // loop responsive.
                if (loop != nullptr) {
                    loop->ProcessPendingEvents();
                }
                return {};
            });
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
            std::int64_t marked = 0;
            auto walked = WalkNumbers([&](std::int64_t position, const Text& number) -> Status {
                for (const auto& checked : checkedNumbers) {
                    const bool match = number == checked;
                    if (match) {
                        // GoTo takes 1-based positions while the walk supplies 0-based ones.
                        engine_.GoTo(position + 1);
                        if (auto s = engine_.MarkDeleted(); !s.ok()) {
                            return s;
                        }
                        ++marked;
                    }
                    if (loop != nullptr) {
                        loop->ProcessPendingEvents();
                    }
                    // Leaving after the first match marks a record at most once, even if a number
                    // is checked twice.
                    if (match) {
                        break;
                    }
                }
                return {};
            });
            if (!walked.ok()) {
                return walked;
            }
            // Nothing marked means no purge, and removed stays at its default.
            if (marked == 0) {
                return {};
            }
            auto before = engine_.RecordCount();
            if (auto s = engine_.Purge(); !s.ok()) {
                return s;
            }
            auto after = engine_.RecordCount();
            if (before.ok() && after.ok()) {
                // The removed count is the drop in records across the purge; it is left unset when
                // either count fails.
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
        // Both files are attempted even when the first fails; the table file's error takes
        // precedence.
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
            // The block file is replaced only after the table file was; the operation notifies a
            // change.
            result.status = ReplaceKeepingBackup(BlockPath(), EmptyBlockTemplate());
        }
        return result;
    };
    return Submit<FilesResult>(true, std::move(work), std::move(done));
}

}  // namespace tamsel::history
