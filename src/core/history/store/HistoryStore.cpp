// The store operations of the history, serialised by the operation gate.
#include "core/history/store/HistoryStore.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/history/store/HistoryFiles.h"
#include "core/history/store/HistoryRecords.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history {
namespace {

WriteResult Failed(Status status) {
    return {WriteOutcome::Failed, 0, std::move(status)};
}

}  // namespace

HistoryStore::HistoryStore(std::filesystem::path programDirectory, Options options)
    : directory_(std::move(programDirectory)),
      storeName_((directory_ / "Date").string()),
      engine_(RecordFileEngine::Options{options.lockWait, options.durability, options.faults,
                                        collectSetAside_}),
      options_(options) {}

std::filesystem::path HistoryStore::TablePath() const {
    return directory_ / "Date.edb";
}
std::filesystem::path HistoryStore::BlockPath() const {
    return directory_ / "Date.edt";
}

void HistoryStore::SetChangeHandler(std::function<void()> handler) {
    onChange_ = std::move(handler);
}

void HistoryStore::SetSetAsideHandler(std::function<void(const SetAsideJournal&)> handler) {
    onSetAside_ = std::move(handler);
}

template <typename R, typename Work>
Dispatch HistoryStore::Submit(bool changes, Work work, Completion<R> done) {
    const bool ran = gate_.Run([this, changes, work = std::move(work),
                                done = std::move(done)]() -> OperationGate::Completion {
        R result = work();
        return [this, changes, done, result = std::move(result),
                setAside = std::exchange(setAside_, {})] {
            for (const SetAsideJournal& journal : setAside) {
                if (onSetAside_) {
                    onSetAside_(journal);
                }
            }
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

// Locks the store kept open by the last operation, in `mode`, when it may be used again: its
// table file and block file are still the files their paths name (the lock checks both) and
// still as the open found them (RecordFileEngine::StillAsOpened). False, with the store closed,
// when it must be opened anew (a pair replaced, deleted or in need of mending); a failure
// otherwise (the lock not had in time, say), with the store closed too.
Result<bool> HistoryStore::ResumeStore(LockMode mode) {
    if (auto s = engine_.SelectStore(storeName_); !s.ok()) {
        return s;
    }
    if (auto s = engine_.LockStore(mode); !s.ok()) {
        engine_.CloseStore(storeName_);
        if (s.error == Error::NotFound) {
            return false;  // replaced or gone: the open says which, as it always has
        }
        return s;
    }
    auto agree = engine_.StillAsOpened();
    if (!agree.ok() || !agree.value) {
        // The open looks again, and mends or fails as it does for any pair.
        engine_.CloseStore(storeName_);
        return false;
    }
    return true;
}

// Runs `work` once under the store lock on the store by the full path of <directory>/Date:
// the one kept open by the last operation when it is still those files, else opened anew.
// A store whose work went well stays open, unlocked, for the next operation; after a failure
// it is closed, so that the next operation starts from the files as a fresh open finds them.
template <typename Work>
Status HistoryStore::WithStore(std::optional<LockMode> mode, Work work) {
    bool resumed = false;
    if (engine_.IsStoreOpen(storeName_)) {
        if (!mode) {
            engine_.CloseStore(storeName_);  // the work locks for itself, on a store opened now
        } else {
            auto kept = ResumeStore(*mode);
            if (!kept.ok()) {
                return kept.status;
            }
            resumed = kept.value;
        }
    }
    if (!resumed) {
        OpenOptions options;
        options.lock = mode;  // the lock the open takes is the operation's
        if (auto s = engine_.OpenStore(storeName_, options); !s.ok()) {
            return s;
        }
    }
    Status status = work();
    if (status.ok() && mode) {
        engine_.UnlockStore();  // the descriptors stay, the lock goes
    } else {
        engine_.CloseStore(storeName_);  // releases the lock
    }
    return status;
}

StoreLocation HistoryStore::Location() const {
    StoreLocation where =
        StoreLocationOf(TablePath(), options_.lockWait, options_.durability, options_.faults);
    where.setAside = &collectSetAside_;
    return where;
}

Dispatch HistoryStore::AddHistoryRecord(const Text& number, const Text& company,
                                        const ByteSet& times, const ByteSet& descriptions,
                                        const Text& remark, Completion<WriteResult> done) {
    auto work = [this, number, company, times, descriptions, remark] {
        WriteResult result;
        result.status = WithStore(LockMode::Exclusive, [&]() -> Status {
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
    const std::span<const FieldRef> wanted(fields.data(), byText ? 4 : 1);
    auto shows = [&](const RecordView& row, bool byNumber) {
        return byNumber ? row.values[0] == number
                        : HistoryEntryText(row.values[1], row.values[2], row.values[0],
                                           row.values[3]) == entryText;
    };
    std::int64_t found = 0;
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
        if (found != 0 || (!byNumber && !byText)) {
            break;
        }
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
    // Found and written under one exclusive lock: no other change falls in between.
    result.status = WithStore(LockMode::Exclusive, [&]() -> Status {
        auto target = LocateRecord(position, number, entryText);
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
        return WriteLocatedRecord(position, text::Trim(number), {}, values);
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::FindOrAddHistoryRecord(const Text& number, const Text& company,
                                              const ByteSet& times, const ByteSet& descriptions,
                                              const Text& remark, Completion<WriteResult> done) {
    auto work = [this, number, company, times, descriptions, remark] {
        WriteResult result;
        // The look-up and the write under one exclusive lock: no other copy's add falls in
        // between.
        result.status = WithStore(LockMode::Exclusive, [&]() -> Status {
            auto found = LocateRecord(0, text::Trim(number), {});
            if (!found.ok()) {
                return found.status;
            }
            if (found.value != 0) {
                const std::array<FieldValue, 4> values = {{{field::kNumber, number},
                                                           {field::kCompany, company},
                                                           {field::kTimes, times},
                                                           {field::kDescriptions, descriptions}}};
                engine_.GoFirst();
                if (auto s = engine_.GoTo(found.value); !s.ok()) {
                    return s;
                }
                result.position = found.value;
                return engine_.WriteFields(values);
            }
            const std::array<FieldValue, 5> values = {{{field::kNumber, number},
                                                       {field::kCompany, company},
                                                       {field::kTimes, times},
                                                       {field::kDescriptions, descriptions},
                                                       {field::kRemark, remark}}};
            if (auto s = engine_.AppendRecord(values); !s.ok()) {
                return s;
            }
            result.position = engine_.Position().value + 1;
            result.added = true;
            return {};
        });
        if (!result.status.ok()) {
            return Failed(std::move(result.status));
        }
        result.outcome = WriteOutcome::Written;
        return result;
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::SaveRemark(const Text& remark, std::int64_t position, const Text& entryText,
                                  Completion<WriteResult> done) {
    auto work = [this, remark, position, entryText] {
        const std::array<FieldValue, 1> values = {{{field::kRemark, remark}}};
        return WriteLocatedRecord(position, EntryNumberOf(entryText), entryText, values);
    };
    return Submit<WriteResult>(true, std::move(work), std::move(done));
}

Dispatch HistoryStore::ReloadHistoryList(Completion<ListResult> done, ListRead read) {
    auto work = [this, read] {
        ListResult result;
        result.status = WithStore(LockMode::Shared, [&]() -> Status {
            auto count = engine_.RecordCount();
            if (!count.ok()) {
                return count.status;
            }
            const std::array<FieldRef, 4> fields = {field::kDescriptions, field::kRemark,
                                                    field::kNumber, field::kCompany};
            const bool withTexts = read == ListRead::EntriesAndTexts;
            result.entries.reserve(std::size_t(count.value));
            result.numbers.reserve(std::size_t(count.value));
            result.texts.reserve(withTexts ? std::size_t(count.value) : 0);
            // Entry texts straight from the files' bytes: nothing is copied but the texts.
            return engine_.ScanRecords(0, count.value, fields, [&](const RecordView& row) {
                result.entries.push_back(
                    HistoryEntryText(row.values[1], row.values[0], row.values[2], row.values[3]));
                result.numbers.emplace_back(row.values[2]);
                if (withTexts) {
                    result.texts.push_back(
                        {Text(row.values[1]), Text(row.values[3]), text::TextOf(row.values[0])});
                }
                return true;
            });
        });
        return result;
    };
    return Submit<ListResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::ReadHistoryRecords(Completion<RecordsResult> done) {
    auto work = [this] {
        RecordsResult result;
        result.status = WithStore(
            LockMode::Shared, [&]() -> Status { return ReadAllRecords(engine_, result.records); });
        return result;
    };
    return Submit<RecordsResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::ImportHistoryRecords(const std::vector<HistoryRecord>& records,
                                            Completion<ImportResult> done) {
    auto work = [this, records] {
        ImportResult result;
        // Weighed and written under one exclusive lock: no other change falls in between.
        result.status = WithStore(LockMode::Exclusive, [&]() -> Status {
            return ImportRecords(engine_, records, result.counts);
        });
        return result;
    };
    return Submit<ImportResult>(true, std::move(work), std::move(done));
}

Result<std::vector<Text>> HistoryStore::ReadNumbers() {
    std::vector<Text> numbers;
    const std::array<FieldRef, 1> numberOnly = {field::kNumber};
    auto s = engine_.ScanRecords(0, INT64_MAX, numberOnly, [&](const RecordView& row) {
        numbers.emplace_back(row.values[0]);
        return true;
    });
    if (!s.ok()) {
        return s;
    }
    return numbers;
}

Dispatch HistoryStore::ShowStoredTrace(const Text& entryNumber, platform::EventLoop* loop,
                                       Completion<TraceResult> done) {
    auto work = [this, entryNumber, loop] {
        TraceResult result;
        std::size_t records = 0;
        result.status = WithStore(LockMode::Shared, [&]() -> Status {
            auto numbers = ReadNumbers();
            if (!numbers.ok()) {
                return numbers.status;
            }
            records = numbers.value.size();
            const std::array<FieldRef, 2> trace = {field::kTimes, field::kDescriptions};
            for (std::size_t position = 0; position < records; ++position) {
                if (numbers.value[position] != entryNumber) {
                    continue;
                }
                auto lines = engine_.ReadRecords(std::int64_t(position), 1, trace);
                if (lines.ok() && !lines.value.empty()) {
                    const auto& v = lines.value.front().values;
                    for (auto& r : TraceRowsOf(v[0], v[1])) {
                        result.rows.push_back(std::move(r));
                    }
                }
            }
            return {};
        });
        // Once per record, with the lock released.
        for (std::size_t i = 0; loop != nullptr && i < records; ++i) {
            loop->ProcessPendingEvents();
        }
        return result;
    };
    return Submit<TraceResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::DeleteCheckedEntries(const std::vector<Text>& checkedNumbers,
                                            platform::EventLoop* loop,
                                            Completion<DeleteResult> done) {
    auto work = [this, checkedNumbers, loop] {
        DeleteResult result;
        result.status = WithStore(std::nullopt, [&]() -> Status {
            std::vector<Text> numbers;
            {
                if (auto s = engine_.LockStore(LockMode::Shared); !s.ok()) {
                    return s;
                }
                auto read = ReadNumbers();
                engine_.UnlockStore();
                if (!read.ok()) {
                    return read.status;
                }
                numbers = std::move(read.value);
            }
            // Each record's number looked up among the checked ones, events once per record,
            // with no lock held. Looked up rather than scanned: checking thousands of entries
            // would otherwise compare every record with every checked number.
            const std::unordered_set<std::string_view> checked(checkedNumbers.begin(),
                                                               checkedNumbers.end());
            bool anyMatch = false;
            for (const auto& number : numbers) {
                anyMatch = anyMatch || checked.contains(number);
                if (loop != nullptr) {
                    loop->ProcessPendingEvents();
                }
            }
            if (!anyMatch) {
                return {};
            }
            // Under the exclusive lock: the records that hold a checked number now, removed
            // in one change.
            if (auto s = engine_.LockStore(LockMode::Exclusive); !s.ok()) {
                return s;
            }
            // Every number read again, and looked up where it lies in the file.
            std::vector<std::int64_t> positions;
            const std::array<FieldRef, 1> numberOnly = {field::kNumber};
            if (auto s = engine_.ScanRecords(0, INT64_MAX, numberOnly,
                                             [&](const RecordView& row) {
                                                 if (checked.contains(row.values[0])) {
                                                     positions.push_back(row.position);
                                                 }
                                                 return true;
                                             });
                !s.ok()) {
                return s;
            }
            auto before = engine_.RecordCount();
            if (auto s = engine_.PurgeRecords(positions); !s.ok()) {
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
        const bool missing = !FileExists(TablePath()) || !FileExists(BlockPath());
        result.status = CreateIfMissing(TablePath(), EmptyTableTemplate());
        // The block file independently of the table file.
        auto blocks = CreateIfMissing(BlockPath(), EmptyBlockTemplate());
        if (result.status.ok()) {
            result.status = std::move(blocks);
        }
        if (missing && result.status.ok()) {
            // A journal beside a new file most likely belongs to a pair that is gone: it goes
            // the way of every hot journal, under the exclusive lock and after the whole
            // check (one that does not fit the new files is removed).
            result.status = RecoverStore(Location());
        }
        return result;
    };
    return Submit<FilesResult>(false, std::move(work), std::move(done));
}

Dispatch HistoryStore::ResetHistoryFiles(Completion<FilesResult> done) {
    auto work = [this] {
        FilesResult result;
        result.status =
            ReplacePairKeepingBackups(Location(), EmptyTableTemplate(), EmptyBlockTemplate());
        return result;
    };
    return Submit<FilesResult>(true, std::move(work), std::move(done));
}

}  // namespace tamsel::history
