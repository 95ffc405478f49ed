#pragma once
// One open store of the engine: its files, what the header and descriptors said at open,
// the store lock while held, and the current position. Internal to RecordFileEngine.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/history/recordfile/BlockFile.h"
#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/RecordFileJournal.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history {

struct RecordFileEngine::Store {
    std::filesystem::path path;  // full path of the table file
    std::string name;            // as passed to OpenStore
    std::string alias;
    bool readOnly = false;
    File table;
    FileIdentity tableIdentity;
    FileMapping* tableView = nullptr;  // kept by the engine across opens of the same file
    std::optional<BlockFile> blocks;
    std::uint32_t version = 0;
    std::int64_t recordLength = 0;
    std::int64_t recordStart = 0;
    std::vector<FieldDescriptor> fields;
    std::string layout;       // the table's bytes before the first record, as the open read them
    std::int64_t count = 0;   // as last read under the store lock
    std::int32_t nextId = 1;  // read with the count
    std::int64_t current = 0;
    StoreLocation location;
    SyncWorker* syncs = nullptr;  // the engine's, for the syncs of a commit
    // The files' lengths under the lock held now; -1 until asked for, and after a change.
    std::int64_t tableSize = -1;
    std::int64_t blockSize = -1;
    // The block file's header words under the lock held now, as the open read them; none
    // until then, and after a change.
    std::optional<BlockFileHeader> blockHeader;
    // The journal the last change committed, left open for the next lock to look at.
    std::optional<IdleJournal> keptJournal;
    // Held by LockStore, or for one call; declared last so that it goes before the files.
    std::optional<StoreLock> held;

    Result<std::int64_t> TableSize() {
        if (tableSize < 0) {
            auto size = table.Size();
            if (!size.ok()) {
                return size.status;
            }
            tableSize = size.value;
        }
        return tableSize;
    }
    Result<std::int64_t> BlockSize() {
        if (blockSize < 0 && blocks) {
            auto size = blocks->file().Size();
            if (!size.ok()) {
                return size.status;
            }
            blockSize = size.value;
        }
        return blockSize;
    }
    // Releases the lock held. A journal the lock opened for a change that then wrote nothing
    // stays open for the next lock to look at, as the journal of a committed change does.
    void ReleaseLock() {
        if (!held) {
            return;
        }
        std::optional<IdleJournal>& unused = *held->idleJournal();
        if (unused && !keptJournal) {
            keptJournal = std::move(unused);
        }
        held.reset();
    }
    void Changed() {
        tableSize = -1;
        blockSize = -1;
        blockHeader.reset();
    }
    const BlockFileHeader* KnownBlockHeader() const {
        return blockHeader ? &*blockHeader : nullptr;
    }
    // Starts `writer` on the block file the first time a change needs it; a started one is
    // left as it is.
    Status StartBlockWriter(std::optional<BlockWriter>& writer) {
        if (writer) {
            return {};
        }
        auto size = BlockSize();
        if (!size.ok()) {
            return size.status;
        }
        auto begun = BlockWriter::Begin(*blocks, size.value, KnownBlockHeader());
        if (!begun.ok()) {
            return begun.status;
        }
        writer.emplace(std::move(begun.value));
        return {};
    }

    std::int64_t RecordOffset(std::int64_t position) const {
        return recordStart + recordLength * position;
    }
    bool HasRecord(std::int64_t position) const { return position >= 0 && position < count; }
    // The files for one change, taken before the change makes the known lengths and block
    // header stale, which it then forgets: every commit starts here. With `tableView` or
    // `blockView` the journal may read the original bytes through that mapping (none of its
    // views may be held during the commit).
    StoreFiles ChangeFiles(bool tableView, bool blockView) {
        StoreFiles files;
        files.table = &table;
        files.blocks = blocks ? &blocks->file() : nullptr;
        files.journal = location.journal;
        files.durability = location.durability;
        files.faults = location.faults;
        files.tableSize = tableSize;
        files.blockSize = blockSize;
        files.syncs = syncs;
        files.setAside = location.setAside;
        files.idle = held ? held->idleJournal() : nullptr;
        files.keep = &keptJournal;
        files.tableView = tableView ? this->tableView : nullptr;
        files.blockView = blockView && blocks ? &blocks->view() : nullptr;
        Changed();
        return files;
    }
};

// The store lock for one engine call, released at its end; empty when the caller holds the
// lock across calls (LockStore).
class RecordFileEngine::CallLock {
  public:
    CallLock() = default;
    explicit CallLock(Store* store) : store_(store) {}
    CallLock(CallLock&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
    CallLock& operator=(CallLock&& other) noexcept {
        std::swap(store_, other.store_);
        return *this;
    }
    ~CallLock() {
        if (store_ != nullptr) {
            store_->ReleaseLock();
        }
    }
    // Leaves the lock held past the call.
    void Keep() { store_ = nullptr; }

  private:
    Store* store_ = nullptr;
};

}  // namespace tamsel::history
