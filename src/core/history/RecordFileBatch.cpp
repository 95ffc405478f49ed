// The operations that walk many records at once: batched reads and Purge.
#include <cstring>

#include "core/history/RecordFileEngine.h"
#include "core/history/RecordFileStore.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

using format::FieldType;
using format::GetInt32;

namespace {

std::int64_t BatchRecords(const RecordFileEngine::Store& store) {
    return std::max<std::int64_t>(1, format::kPurgeBatchBytes / store.recordLength);
}

Result<FileLock> LockRun(RecordFileEngine::Store& store, std::int64_t first, std::int64_t n,
                         bool exclusive, std::chrono::milliseconds wait) {
    return FileLock::Acquire(store.table, store.RecordOffset(first),
                             store.recordLength * (n - 1) + 1, exclusive, wait);
}

}  // namespace

Result<std::vector<RecordRow>> RecordFileEngine::ReadRecords(std::int64_t first,
                                                             std::int64_t maxCount,
                                                             std::span<const FieldRef> fields) {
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
    auto size = store.table.Size();
    if (!size.ok()) {
        return size.status;
    }
    const std::int64_t inFile =
        std::max<std::int64_t>(0, (size.value - store.recordStart) / store.recordLength);
    const std::int64_t end =
        std::min({first + std::max<std::int64_t>(maxCount, 0), store.count, inFile});
    std::vector<RecordRow> rows;
    rows.reserve(std::size_t(std::max<std::int64_t>(0, end - first)));
    const std::int64_t batch = BatchRecords(store);
    std::string bytes;
    for (std::int64_t pos = first; pos < end; pos += batch) {
        const std::int64_t n = std::min(batch, end - pos);
        auto lock = LockRun(store, pos, n, false, options_.lockWait);
        if (!lock.ok()) {
            return lock.status;
        }
        bytes.resize(std::size_t(n * store.recordLength));
        if (auto s = store.table.ReadAt(bytes.data(), std::int64_t(bytes.size()),
                                        store.RecordOffset(pos));
            !s.ok()) {
            return s;
        }
        std::optional<ChainReader> chains;
        if (anyChain && store.blocks) {
            auto reader = ChainReader::Begin(*store.blocks);
            if (!reader.ok()) {
                return reader.status;
            }
            chains.emplace(std::move(reader.value));
            std::vector<std::int32_t> firsts;
            for (std::int64_t i = 0; i < n; ++i) {
                for (const auto* f : wanted) {
                    if (format::IsChainType(f->type)) {
                        firsts.push_back(
                            GetInt32(bytes.data() + i * store.recordLength + f->offset));
                    }
                }
            }
            chains->Prefetch(std::move(firsts));
        }
        for (std::int64_t i = 0; i < n; ++i) {
            const char* record = bytes.data() + i * store.recordLength;
            RecordRow& row = rows.emplace_back();
            row.position = pos + i;
            row.id = GetInt32(record);
            row.values.reserve(wanted.size());
            for (const auto* f : wanted) {
                const char* slot = record + f->offset;
                if (f->type == FieldType::FixedText) {
                    const void* zero = std::memchr(slot, 0, std::size_t(f->width));
                    row.values.emplace_back(
                        slot, zero ? std::size_t(static_cast<const char*>(zero) - slot)
                                   : std::size_t(f->width));
                } else if (!format::IsChainType(f->type)) {
                    row.values.emplace_back(slot, std::size_t(f->slotSize));
                } else if (GetInt32(slot) == 0) {
                    row.values.emplace_back();
                } else if (!chains) {
                    row.values.emplace_back();
                    row.status = Fail(Error::Damaged, "no block file");
                } else {
                    auto value = chains->Read(GetInt32(slot));
                    if (!value.ok() && row.status.ok()) {
                        row.status = value.status;
                    }
                    row.values.push_back(f->type == FieldType::Memo ? text::TextOf(value.value)
                                                                    : std::move(value.value));
                }
            }
        }
    }
    return rows;
}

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
    std::optional<BlockWriter> writer;
    if (!chainFields.empty() && store.blocks) {
        auto begun = BlockWriter::Begin(*store.blocks);
        if (!begun.ok()) {
            return begun.status;
        }
        writer.emplace(std::move(begun.value));
    }
    char countBytes[4];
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
    std::string bytes;
    std::string kept;
    std::int64_t write = 0;
    for (std::int64_t pos = 0; pos < count; pos += batch) {
        const std::int64_t n = std::min(batch, count - pos);
        bytes.resize(std::size_t(n * store.recordLength));
        if (auto s = store.table.ReadAt(bytes.data(), std::int64_t(bytes.size()),
                                        store.RecordOffset(pos));
            !s.ok()) {
            return s;
        }
        kept.clear();
        for (std::int64_t i = 0; i < n; ++i) {
            const char* record = bytes.data() + i * store.recordLength;
            const std::int32_t id = GetInt32(record);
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
        if (write != pos || k != n) {  // records move down over the removed ones
            if (auto s = store.table.WriteAt(kept.data(), std::int64_t(kept.size()),
                                             store.RecordOffset(write));
                !s.ok()) {
                return s;
            }
        }
        write += k;
    }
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
    store.count = write;
    store.current = 0;
    // The records no longer point to these chains, so a failure below loses blocks at worst.
    if (writer && !toFree.empty()) {
        for (const std::int32_t first : toFree) {
            if (auto s = writer->FreeChain(first); !s.ok()) {
                return s;
            }
        }
        return writer->Commit();
    }
    return {};
}

}  // namespace tamsel::history
