// The operations that walk many records at once: batched reads and Purge.
#include <cstring>
#include <optional>

#include "core/history/RecordFileEngine.h"
#include "core/history/RecordFileStore.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

using format::FieldType;
using format::GetInt32;

namespace {

// Records per batch: as many whole records as fit in kPurgeBatchBytes, but never fewer than one,
// so a record longer than that budget is still handled one at a time.
std::int64_t BatchRecords(const RecordFileEngine::Store& store) {
    return std::max<std::int64_t>(1, format::kPurgeBatchBytes / store.recordLength);
}

// Locks from the first byte of record `first` through the first byte of record first + n - 1;
// three records of 100 bytes give a 201-byte range.
Result<FileLock> LockRun(RecordFileEngine::Store& store, std::int64_t first, std::int64_t n,
                         bool exclusive, std::chrono::milliseconds wait) {
    return FileLock::Acquire(store.table, store.RecordOffset(first),
                             store.recordLength * (n - 1) + 1, exclusive, wait);
}

}  // namespace

// Calls `visit` for each record from `first`, batch by batch under a shared lock on the batch,
// handing it views of the requested fields; a false return from `visit` ends the scan with
// success. The views point into the mapped table, the block mapping or a scratch string reused for
// each record, so they hold only during that call.
Status RecordFileEngine::ScanRecords(std::int64_t first, std::int64_t maxCount,
                                     std::span<const FieldRef> fields, const RecordVisitor& visit) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    // Every field is resolved before any record is read, so one bad reference fails the call with
    // nothing visited; anyChain decides whether a block reader is needed at all.
    std::vector<const FieldDescriptor*> wanted;
    bool anyChain = false;
    for (const auto& field : fields) {
        auto f = Resolve(store, field);
        if (!f.ok()) {
            return f.status;
        }
        wanted.push_back(f.value);
        anyChain = anyChain || format::IsChainType(f.value->type);
    }
    if (first < 0) {
        return Fail(Error::NoCurrentRecord, "position " + std::to_string(first));
    }
    // The end is clamped to store.count: with a count of 10 and first 3, maxCount 4 gives end 7
    // and maxCount 100 gives 10; a negative maxCount gives end == first, and a first past the
    // count leaves the loop empty.
    const std::int64_t end =
        maxCount < store.count - first ? first + std::max<std::int64_t>(maxCount, 0) : store.count;
    const std::int64_t batch = BatchRecords(store);
    std::vector<std::string_view> values(wanted.size());
    std::vector<std::string> scratch(wanted.size());
    for (std::int64_t pos = first; pos < end; pos += batch) {
        const std::int64_t n = std::min(batch, end - pos);
        auto lock = LockRun(store, pos, n, false, options_.lockWait);
        if (!lock.ok()) {
            return lock.status;
        }
        // The size under the lock: no cooperating writer can cut these records now.
        auto size = store.table.Size();
        if (!size.ok()) {
            return size.status;
        }
        // When the batch's last record reaches past the file size measured under the lock, the
        // scan stops and still returns success, so the caller may get fewer records than asked
        // for.
        if (store.RecordOffset(pos + n) > size.value) {
            break;  // purged by someone else meanwhile
        }
        auto bytes = store.tableView->View(store.table, size.value, store.RecordOffset(pos),
                                           n * store.recordLength);
        if (!bytes.ok()) {
            return bytes.status;
        }
        // A chain reader is begun per batch, after the lock, so it maps the block file at its size
        // at that moment; when no chain field was requested, none is made.
        std::optional<ChainReader> chains;
        if (anyChain && store.blocks) {
            auto reader = ChainReader::Begin(*store.blocks);
            if (!reader.ok()) {
                return reader.status;
            }
            chains.emplace(std::move(reader.value));
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const char* record = bytes.value + i * store.recordLength;
            Status status;
            for (std::size_t k = 0; k < wanted.size(); ++k) {
                const FieldDescriptor& f = *wanted[k];
                const char* slot = record + f.offset;
                std::string_view& value = values[k];
                // Fixed text ends at its first NUL or fills the whole width, and other non-chain
                // types are handed over as their raw slot bytes. A chain slot holds its first
                // block number, with 0 meaning an empty value.
                if (f.type == FieldType::FixedText) {
                    const void* zero = std::memchr(slot, 0, std::size_t(f.width));
                    value = {slot, zero ? std::size_t(static_cast<const char*>(zero) - slot)
                                        : std::size_t(f.width)};
                } else if (!format::IsChainType(f.type)) {
                    value = {slot, std::size_t(f.slotSize)};
                } else if (GetInt32(slot) == 0) {
                    value = {};
                } else if (!chains) {
                    value = {};
                    // A nonzero chain slot with no block file gives an empty value and a Damaged
                    // status, but the remaining fields are still filled.
                    status = Fail(Error::Damaged, "no block file");
                } else {
                    auto chain = chains->View(GetInt32(slot), scratch[k]);
                    // Only the first failing field's status is kept. The record is still visited,
                    // so the visitor decides what a damaged value means.
                    if (!chain.ok() && status.ok()) {
                        status = chain.status;
                    }
                    value = chain.value;
                    // Memo values are cut at their first NUL; other chain types keep every used
                    // byte.
                    if (f.type == FieldType::Memo) {
                        value = value.substr(0, value.find('\0'));
                    }
                }
            }
            // The id is the record's first four bytes, passed on whatever its sign.
            if (!visit(RecordView{pos + i, GetInt32(record), values, status})) {
                return {};
            }
        }
    }
    return {};
}

// Collects each record ScanRecords visits into a row and never stops early; a scan error discards
// the rows gathered so far.
Result<std::vector<RecordRow>> RecordFileEngine::ReadRecords(std::int64_t first,
                                                             std::int64_t maxCount,
                                                             std::span<const FieldRef> fields) {
    std::vector<RecordRow> rows;
    auto status = ScanRecords(first, maxCount, fields, [&](const RecordView& view) {
        RecordRow& row = rows.emplace_back();
        row.position = view.position;
        row.id = view.id;
        row.values.assign(view.values.begin(), view.values.end());
        row.status = view.status;
        return true;
    });
    if (!status.ok()) {
        return status;
    }
    return rows;
}

// Drops every record whose id is not positive, moves later records down, and shrinks the count
// word and the file. Afterwards it frees the block chains of the records with negative ids.
Status RecordFileEngine::Purge() {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    if (store.readOnly) {
        return Fail(Error::ReadOnly);
    }
    // Count word, then every record, then the block file: the order every writer uses.
    auto countLock =
        FileLock::Acquire(store.table, format::kCountOffset, 1, true, CountWait(options_.lockWait));
    if (!countLock.ok()) {
        return countLock.status;
    }
    // The records lock is taken only once the count lock is held; a failure here returns before
    // anything has changed.
    auto recordsLock =
        FileLock::Acquire(store.table, store.recordStart, 0, true, options_.lockWait);
    if (!recordsLock.ok()) {
        return recordsLock.status;
    }
    std::vector<const FieldDescriptor*> chainFields;
    for (const auto& f : store.fields) {
        if (format::IsChainType(f.type)) {
            chainFields.push_back(&f);
        }
    }
    // The block writer is begun before any record moves, so a block file that cannot be written
    // stops the purge with the table untouched.
    std::optional<BlockWriter> writer;
    if (!chainFields.empty() && store.blocks) {
        auto begun = BlockWriter::Begin(*store.blocks);
        if (!begun.ok()) {
            return begun.status;
        }
        writer.emplace(std::move(begun.value));
    }
    char countBytes[4];
    // The count is read from the file under the lock rather than taken from store.count. It is
    // then clamped to the whole records the file holds: a count word of 8 over 5 stored records
    // gives 5, and a negative word gives 0.
    if (auto s = store.table.ReadAt(countBytes, 4, format::kCountOffset); !s.ok()) {
        return s;
    }
    auto size = store.table.Size();
    if (!size.ok()) {
        return size.status;
    }
    const std::int64_t inFile =
        std::max<std::int64_t>(0, (size.value - store.recordStart) / store.recordLength);
    const std::int64_t count = std::min<std::int64_t>(std::max(GetInt32(countBytes), 0), inFile);
    const std::int64_t batch = BatchRecords(store);
    std::vector<std::int32_t> toFree;
    std::string kept;
    std::int64_t write = 0;
    for (std::int64_t pos = 0; pos < count; pos += batch) {
        const std::int64_t n = std::min(batch, count - pos);
        auto view = store.tableView->View(store.table, size.value, store.RecordOffset(pos),
                                          n * store.recordLength);
        if (!view.ok()) {
            return view.status;
        }
        const char* bytes = view.value;
        kept.clear();
        for (std::int64_t i = 0; i < n; ++i) {
            const char* record = bytes + i * store.recordLength;
            const std::int32_t id = GetInt32(record);
            // Positive ids are kept. Negative ids are dropped and their nonzero chain heads queued
            // for freeing. An id of 0 is dropped without freeing anything.
            if (id > 0) {
                kept.append(record, std::size_t(store.recordLength));
            } else if (id < 0) {
                for (const auto* f : chainFields) {
                    if (const std::int32_t first = GetInt32(record + f->offset); first != 0) {
                        toFree.push_back(first);
                    }
                }
            }
        }
        const std::int64_t k = std::int64_t(kept.size()) / store.recordLength;
        // write never passes pos, and kept holds its own copy of the batch, so writing at write
        // overwrites only records already read. With 4-record batches and ids 1, -2, 3, 4, the
        // first batch writes 3 records at 0, and every later batch is written one place lower.
        if (write != pos || k != n) {  // records move down over the removed ones
            if (auto s = store.table.WriteAt(kept.data(), std::int64_t(kept.size()),
                                             store.RecordOffset(write));
                !s.ok()) {
                return s;
            }
        }
        write += k;
    }
    // The count word and file length change only when something was removed; the file is then cut
    // right after the last kept record.
    if (write != count) {
        char newCount[4];
        format::PutInt32(newCount, std::int32_t(write));
        if (auto s = store.table.WriteAt(newCount, 4, format::kCountOffset); !s.ok()) {
            return s;
        }
        if (auto s = store.table.Truncate(store.RecordOffset(write)); !s.ok()) {
            return s;
        }
    }
    // The cached count follows the new count word, and the current position goes back to 0 because
    // records after a removed one now sit at lower positions.
    store.count = write;
    store.current = 0;
    // The records no longer point to these chains, so a failure below loses blocks at worst.
    if (writer && !toFree.empty()) {
        for (const std::int32_t first : toFree) {
            if (auto s = writer->FreeChain(first); !s.ok()) {
                return s;
            }
        }
        // The frees are committed together only after all of them succeed; a failing FreeChain
        // returns without Commit being called.
        return writer->Commit();
    }
    return {};
}

}  // namespace tamsel::history
