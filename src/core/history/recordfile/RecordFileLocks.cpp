// The store lock across calls, the header words read under it, and the repair of the files.
#include <cstring>

#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/RecordFileStore.h"

namespace tamsel::history {

using format::GetInt32;

// Reads the eight bytes at format::kCountOffset: the record count as an int32, then the next id as
// an int32. A negative count fails as Damaged, and nothing in the store is changed then. The next
// id is kept as it is stored; AppendRecord raises it to at least 1. Lock calls this after taking
// the lock, and Repair calls it after its commit, because both words may differ from what the
// store held before.
Status RecordFileEngine::ReadHeaderWords(Store& store) {
    char bytes[8];
    // Through the table's mapping when its length under the lock is known: no system call.
    if (store.tableView != nullptr && store.tableSize >= format::kCountOffset + 8) {
        auto view = store.tableView->View(store.table, store.tableSize, format::kCountOffset, 8);
        if (!view.ok()) {
            return view.status;
        }
        std::memcpy(bytes, view.value, 8);
    } else if (auto s = store.table.ReadAt(bytes, 8, format::kCountOffset); !s.ok()) {
        return s;
    }
    const std::int32_t count = GetInt32(bytes);
    if (count < 0) {
        return Fail(Error::Damaged, "record count " + std::to_string(count));
    }
    store.count = count;
    store.nextId = GetInt32(bytes + 4);
    return {};
}

// Returns a CallLock for one engine call. When the store already holds a lock (taken by
// LockStore), an empty CallLock is returned and the held lock stays in charge. Otherwise the lock
// is acquired, and the table size, the block file's identity and size, and the header words are
// all taken afresh under it, in that order, before the caller reads anything.
Result<RecordFileEngine::CallLock> RecordFileEngine::Lock(Store& store, LockMode mode) {
    // A read-only store never takes the exclusive lock, so it cannot change the files.
    if (mode == LockMode::Exclusive && store.readOnly) {
        return Fail(Error::ReadOnly);
    }
    if (store.held) {
        // A shared hold cannot serve an exclusive request: the hold is not upgraded, so writes
        // fail while the store is locked for reading.
        if (mode == LockMode::Exclusive && store.held->mode() == LockMode::Shared) {
            return Fail(Error::LockedForReading, "the store is locked for reading");
        }
        return CallLock{};
    }
    auto lock = StoreLock::Acquire(store.table, store.location, mode, &store.keptJournal,
                                   &store.tableIdentity);
    if (!lock.ok()) {
        return lock.status;
    }
    store.held.emplace(std::move(lock.value));
    CallLock call(&store);
    store.Changed();  // another party may have changed the files since
    // The size comes from the stat the lock took, so later mapped reads are bounded by the length
    // under this lock.
    store.tableSize = store.held->tableStat().size;
    // The lock found the table file at its path; the block file held must be the one at its
    // path too (a pair replaced meanwhile shows on either), or nothing is read or written.
    if (store.blocks) {
        auto there = StatAt(store.location.blocks);
        // A failed stat is treated like a different identity: the lock fails rather than read a
        // block file that may not match the table.
        if (!there.ok() || there.value.identity != store.blocks->identity()) {
            return FailOn(Error::NotFound, store.location.blocks.string() + " was replaced",
                          store.location.blocks, FileStep::Open);
        }
        store.blockSize = there.value.size;
    }
    // This runs last, so tableSize is already set and the mapped read can be used.
    if (auto s = ReadHeaderWords(store); !s.ok()) {
        return s;
    }
    return call;
}

// Keep makes the lock outlast this call, so later calls find store.held and return empty CallLocks
// until UnlockStore.
Status RecordFileEngine::LockStore(LockMode mode) {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    auto call = Lock(*store.value, mode);
    if (!call.ok()) {
        return call.status;
    }
    call.value.Keep();
    return {};
}

Status RecordFileEngine::UnlockStore() {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    store.value->ReleaseLock();
    return {};
}

// True only when the files still have the shape read at open. The table length must equal the
// offset just past the counted records, and the layout bytes must match the cached copy outside
// the count and next-id words. With a block file, its version must match and its length must be
// total blocks times format::kBlockSize; for example, a total of 10 needs a length of exactly 10 ×
// kBlockSize.
Result<bool> RecordFileEngine::StillAsOpened() {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto tableSize = store.TableSize();
    if (!tableSize.ok()) {
        return tableSize.status;
    }
    // A table with extra bytes or missing records past the count is not as opened.
    if (tableSize.value != store.RecordOffset(store.count)) {
        return false;
    }
    // Through the mapping: no system call.
    const auto layoutSize = std::int64_t(store.layout.size());
    auto layout = store.tableView->View(store.table, tableSize.value, 0, layoutSize);
    if (!layout.ok()) {
        return layout.status;
    }
    const char* now = layout.value;
    const char* then = store.layout.data();
    constexpr std::int64_t kWordsEnd = format::kCountOffset + 8;  // the count and next id
    // The count and next id are skipped: appends by any party change them without changing the
    // store's shape.
    if (std::memcmp(now, then, format::kCountOffset) != 0 ||
        std::memcmp(now + kWordsEnd, then + kWordsEnd, std::size_t(layoutSize - kWordsEnd)) != 0) {
        return false;
    }
    if (!store.blocks) {
        return true;
    }
    auto blockSize = store.BlockSize();
    if (!blockSize.ok()) {
        return blockSize.status;
    }
    std::uint32_t version = 0;
    auto header = store.blocks->HeaderWords(blockSize.value, &version);
    if (!header.ok()) {
        return false;  // the open tells what is wrong with it
    }
    store.blockHeader = header.value;  // kept for the change that follows under this lock
    return version == store.version &&
           blockSize.value == std::int64_t(header.value.total) * format::kBlockSize;
}

// Maps both files whole and describes the record layout to PlanRepair. PlanRepair stages every fix
// into one Commit, so a single Run applies them all or none. The header words are read again
// afterwards because the repair may rewrite them.
Result<RepairSummary> RecordFileEngine::Repair(Store& store, RepairMode mode) {
    // Both files whole, through mappings of their own: a repair is rare.
    FileMapping tableMap;
    FileMapping blockMap;
    auto tableSize = store.table.Size();
    if (!tableSize.ok()) {
        return tableSize.status;
    }
    auto table = tableMap.View(store.table, tableSize.value, 0, tableSize.value);
    if (!table.ok()) {
        return table.status;
    }
    std::string_view blocks;
    if (store.blocks) {
        auto blockSize = store.blocks->file().Size();
        if (!blockSize.ok()) {
            return blockSize.status;
        }
        auto view = blockMap.View(store.blocks->file(), blockSize.value, 0, blockSize.value);
        if (!view.ok()) {
            return view.status;
        }
        blocks = {view.value, std::size_t(blockSize.value)};
    }
    RepairLayout layout;
    layout.recordStart = store.recordStart;
    layout.recordLength = store.recordLength;
    layout.hasBlocks = store.blocks.has_value();
    for (std::size_t i = 0; i < store.fields.size(); ++i) {
        if (format::IsChainType(store.fields[i].type)) {
            // Chain slots are named by 1-based field number together with the slot's offset in the
            // record.
            layout.chainSlots.push_back({std::int64_t(i + 1), store.fields[i].offset});
        }
    }
    Commit commit(store.ChangeFiles(false, false));
    RepairSummary summary =
        PlanRepair({table.value, std::size_t(tableSize.value)}, blocks, layout, mode, commit);
    if (auto s = commit.Run(); !s.ok()) {
        return s;
    }
    // Store.count and nextId must follow whatever the repair wrote, or later appends would use
    // stale values.
    if (auto s = ReadHeaderWords(store); !s.ok()) {
        return s;
    }
    return summary;
}

Result<RepairSummary> RecordFileEngine::RepairStore(RepairMode mode) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto lock = Lock(store, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    auto summary = Repair(store, mode);
    if (summary.ok()) {
        // After a successful repair, the file pair is recorded under both identities (an empty
        // identity when there are no blocks), and the cursor returns to record 0.
        verified_.insert(
            {store.tableIdentity, store.blocks ? store.blocks->identity() : FileIdentity{}});
        store.current = 0;
    }
    return summary;
}

}  // namespace tamsel::history
