// The operations that walk many records at once: batched reads and Purge.
#include <cstring>
#include <optional>

#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/RecordFileStore.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

using format::FieldType;
using format::GetInt32;

namespace {

// Records per batch: as many whole records as fit in kPurgeBatchBytes, and at least one, so a
// record longer than that budget is still handled one at a time.
std::int64_t BatchRecords(const RecordFileEngine::Store& store) {
    return std::max<std::int64_t>(1, format::kPurgeBatchBytes / store.recordLength);
}

}  // namespace

// Fields are resolved before `first` is checked, so an unknown field is reported ahead of a
// negative position. Each visited record carries its own status: a broken chain marks that record
// but the scan goes on. A visitor that returns false ends the scan with success.
Status RecordFileEngine::ScanRecords(std::int64_t first, std::int64_t maxCount,
                                     std::span<const FieldRef> fields, const RecordVisitor& visit) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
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
    // The count and every record under one lock: the scan sees one committed state.
    auto lock = Lock(store, LockMode::Shared);
    if (!lock.ok()) {
        return lock.status;
    }
    auto size = store.TableSize();
    if (!size.ok()) {
        return size.status;
    }
    // A chain reader is opened only when some requested field is a chain type and a block file
    // exists. Otherwise chain fields with a nonzero first block report Damaged.
    std::optional<ChainReader> chains;
    if (anyChain && store.blocks) {
        auto blockSize = store.BlockSize();
        if (!blockSize.ok()) {
            return blockSize.status;
        }
        auto reader = ChainReader::Begin(*store.blocks, blockSize.value);
        if (!reader.ok()) {
            return reader.status;
        }
        chains.emplace(std::move(reader.value));
    }
    // The comparison against `count - first` keeps `first + maxCount` from overflowing when
    // maxCount is huge. With count 10 and first 4: maxCount 3 gives end 7, maxCount -5 gives end 4
    // (nothing), and maxCount 100 gives end 10. When first is at or past count, end is count and
    // the loop never runs.
    const std::int64_t end =
        maxCount < store.count - first ? first + std::max<std::int64_t>(maxCount, 0) : store.count;
    const std::int64_t batch = BatchRecords(store);
    std::vector<std::string_view> values(wanted.size());
    std::vector<std::string> scratch(wanted.size());
    for (std::int64_t pos = first; pos < end; pos += batch) {
        const std::int64_t n = std::min(batch, end - pos);
        // The batch stops at the file's real size instead of failing, so records the count claims
        // but the file lacks are not visited.
        if (store.RecordOffset(pos + n) > size.value) {
            break;  // a count larger than the file, left by a read-only open
        }
        auto bytes = store.tableView->View(store.table, size.value, store.RecordOffset(pos),
                                           n * store.recordLength);
        if (!bytes.ok()) {
            return bytes.status;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const char* record = bytes.value + i * store.recordLength;
            Status status;
            // `values` and `scratch` are reused for every record, so a visitor must copy anything
            // it keeps past its call.
            for (std::size_t k = 0; k < wanted.size(); ++k) {
                const FieldDescriptor& f = *wanted[k];
                const char* slot = record + f.offset;
                std::string_view& value = values[k];
                if (f.type == FieldType::FixedText) {
                    // Fixed text ends at its first NUL, or fills the whole width when there is
                    // none.
                    const void* zero = std::memchr(slot, 0, std::size_t(f.width));
                    value = {slot, zero ? std::size_t(static_cast<const char*>(zero) - slot)
                                        : std::size_t(f.width)};
                } else if (!format::IsChainType(f.type)) {
                    value = {slot, std::size_t(f.slotSize)};
                } else if (GetInt32(slot) == 0) {
                    value = {};
                } else if (!chains) {
                    value = {};
                    status = Fail(Error::Damaged, "no block file");
                } else {
                    auto chain = chains->View(GetInt32(slot), scratch[k]);
                    // Only the first failing chain sets the record's status; later fields are
                    // still filled in.
                    if (!chain.ok() && status.ok()) {
                        status = chain.status;
                    }
                    value = chain.value;
                    // A memo is cut at its first NUL.
                    if (f.type == FieldType::Memo) {
                        value = value.substr(0, value.find('\0'));
                    }
                }
            }
            if (!visit(RecordView{pos + i, GetInt32(record), values, status})) {
                return {};
            }
        }
    }
    return {};
}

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

// With no positions named, only records whose id is zero or negative are removed.
Status RecordFileEngine::Purge() {
    return PurgeRecords({});
}

Status RecordFileEngine::PurgeRecords(std::span<const std::int64_t> positions) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto lock = Lock(store, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    if (auto s = RemoveRecords(store, positions); !s.ok()) {
        return s;
    }
    // The current position is reset only after a successful removal.
    store.current = 0;
    return {};
}

Status RecordFileEngine::RemoveRecords(Store& store, std::span<const std::int64_t> positions) {
    std::vector<const FieldDescriptor*> chainFields;
    for (const auto& f : store.fields) {
        if (format::IsChainType(f.type)) {
            chainFields.push_back(&f);
        }
    }
    auto size = store.TableSize();
    if (!size.ok()) {
        return size.status;
    }
    // The count is capped at the records the table file really holds, so a count larger than the
    // file never indexes past the view.
    const std::int64_t inFile =
        std::max<std::int64_t>(0, (size.value - store.recordStart) / store.recordLength);
    const std::int64_t count = std::min(store.count, inFile);
    std::vector<bool> named(std::size_t(count), false);
    // Out-of-range positions are ignored, and a repeated position just sets the same flag again.
    for (const std::int64_t p : positions) {
        if (p >= 0 && p < count) {
            named[std::size_t(p)] = true;
        }
    }
    auto view = store.tableView->View(store.table, size.value, store.recordStart,
                                      count * store.recordLength);
    if (!view.ok()) {
        return view.status;
    }
    const char* records = view.value;
    // A record goes when it is named or when its id is zero or negative.
    auto removed = [&](std::int64_t r) {
        return named[std::size_t(r)] || GetInt32(records + r * store.recordLength) <= 0;
    };
    // First pass: what goes, and its chains.
    std::int64_t firstRemoved = count;
    std::int64_t kept = 0;
    std::optional<BlockWriter> writer;
    for (std::int64_t r = 0; r < count; ++r) {
        if (!removed(r)) {
            ++kept;
            continue;
        }
        firstRemoved = std::min(firstRemoved, r);
        const char* record = records + r * store.recordLength;
        // Records with a negative id still free their chains; only id 0 is skipped. The block
        // writer is started lazily, on the first record that has chains to free.
        if (GetInt32(record) == 0 || chainFields.empty() || !store.blocks) {
            continue;  // an id of 0 marks no record that owns anything
        }
        if (auto s = store.StartBlockWriter(writer); !s.ok()) {
            return s;
        }
        for (const auto* f : chainFields) {
            if (const std::int32_t first = GetInt32(record + f->offset); first != 0) {
                if (auto s = writer->FreeChain(first); !s.ok()) {
                    return s;
                }
            }
        }
    }
    // When nothing is removed, the function returns without running a commit, and the block writer
    // was never started.
    if (firstRemoved == count) {
        return {};
    }
    // Then one change: the records after the first removed one move down over the gaps, the
    // count, the cut, the blocks. The kept records' places, in their new order, say where
    // each new record's bytes come from; the moves are produced piece by piece from the
    // table's mapping, and since every record moves down, never from bytes already written.
    // The journal takes the freed blocks' bytes through the block file's mapping (no view of
    // it is held here); the table's, which the moves read through, it reads itself.
    std::vector<std::int64_t> sources;
    // `sources` lists the kept records from the first gap onward, in order. Output slot k takes
    // the bytes of record `sources[k]`.
    for (std::int64_t r = firstRemoved; r < count; ++r) {
        if (!removed(r)) {
            sources.push_back(r);
        }
    }
    const std::int64_t from = store.RecordOffset(firstRemoved);
    const std::int64_t length = store.recordLength;
    // This maps a span of the rewritten region back to the source records. Take length 100,
    // `sources` = {5, 6], and offset from+50 with n 100. Slot 0 at within 50 copies 50 bytes from
    // record 5 at byte 50. Then slot 1 at within 0 copies 50 bytes from record 6 at byte 0.
    auto moved = [&, records](std::int64_t offset, std::int64_t n, char* out) {
        for (std::int64_t done = 0; done < n;) {
            const std::int64_t slot = (offset + done - from) / length;
            const std::int64_t within = (offset + done - from) % length;
            const std::int64_t take = std::min(length - within, n - done);
            std::memcpy(out + done, records + sources[std::size_t(slot)] * length + within,
                        std::size_t(take));
            done += take;
        }
    };
    Commit commit(store.ChangeFiles(false, true));
    char newCount[4];
    format::PutInt32(newCount, std::int32_t(kept));
    // The new count, the moved records, the cut to `kept` records and the staged block frees all
    // go into one commit.
    commit.Write(StoreFile::Table, format::kCountOffset, std::string(newCount, 4));
    // The rewrite is produced in chunks of one batch of records.
    commit.Rewrite(StoreFile::Table, from, std::int64_t(sources.size()) * length,
                   BatchRecords(store) * length, moved);
    commit.Truncate(StoreFile::Table, store.RecordOffset(kept));
    if (writer) {
        writer->Stage(commit);
    }
    if (auto s = commit.Run(); !s.ok()) {
        return s;
    }
    // The in-memory count changes only after the commit succeeds, so a failed run leaves it as it
    // was.
    store.count = kept;
    return {};
}

}  // namespace tamsel::history
