#include "core/history/recordfile/StoreLock.h"

#include <algorithm>
#include <thread>

namespace tamsel::history {
namespace {

static_assert(kPendingLockByte == kStoreLockByte + 1, "taken together as one range");

using Clock = std::chrono::steady_clock;

// A journal keeps appearing only when writers crash again and again.
constexpr int kRecoveryRounds = 8;

}  // namespace

StoreLocation StoreLocationOf(const std::filesystem::path& table, std::chrono::milliseconds wait,
                              Durability durability, FileFaults* faults) {
    auto blocks = table;
    blocks.replace_extension(".edt");
    return {table, std::move(blocks), StoreLockWait(wait), durability, faults};
}

Result<StoreLock> StoreLock::Take(const File& table, LockMode mode, Clock::time_point deadline) {
    const bool exclusive = mode == LockMode::Exclusive;
    const auto noWait = std::chrono::milliseconds(0);
    FileLock waiting;  // held while we wait, so that newcomers let us go first
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (waiting.Held() || !FileLock::HeldElsewhere(table, kWaitingLockByte, 1, true)) {
            // The store byte and the pending byte in one request: both or neither, as taking
            // the pending byte and then the store byte would give.
            auto both = FileLock::Acquire(table, kStoreLockByte, 2, exclusive, noWait);
            if (both.ok()) {
                StoreLock lock;
                lock.mode_ = mode;
                lock.store_ = std::move(both.value);
                // A writer keeps the pending byte (readers wait behind it); a reader only
                // passes through it.
                if (!exclusive) {
                    if (auto s = lock.store_.Shrink(1); !s.ok()) {
                        return s;
                    }
                }
                return lock;
            }
            if (both.status.error != Error::LockTimeout) {
                return both.status;
            }
            if (!waiting.Held()) {
                auto queued = FileLock::Acquire(table, kWaitingLockByte, 1, false, noWait);
                if (queued.ok()) {
                    waiting = std::move(queued.value);
                }
            }
        }
        if (Clock::now() >= deadline) {
            return Fail(Error::LockTimeout, "the store lock stays taken");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(250));
    }
}

Status StoreLock::Downgrade() {
    if (mode_ == LockMode::Shared) {
        return {};
    }
    if (auto s = store_.Share(); !s.ok()) {
        return s;
    }
    if (auto s = store_.Shrink(1); !s.ok()) {
        return s;
    }
    mode_ = LockMode::Shared;
    idle_.reset();
    return {};
}

void StoreLock::Release() {
    idle_.reset();
    store_.Release();
}

Result<StoreLock> StoreLock::Acquire(const File& table, const StoreLocation& where, LockMode mode,
                                     std::optional<IdleJournal>* kept, const FileIdentity* held) {
    const auto deadline = Clock::now() + where.wait;
    const auto& journal = where.journal;
    for (int round = 0; round < kRecoveryRounds; ++round) {
        auto lock = Take(table, mode, deadline);
        if (!lock.ok()) {
            return OnFile(std::move(lock.status), where.table, FileStep::Lock);
        }
        auto there = StatAt(where.table);
        FileStat mine;
        if (held != nullptr && there.ok() && there.value.identity == *held) {
            mine = there.value;  // the path names the very file held: its length is ours
        } else {
            auto own = table.Stat();
            if (!own.ok()) {
                return own.status;
            }
            if (!there.ok() || there.value.identity != own.value.identity) {
                return FailOn(Error::NotFound, where.table.string() + " was replaced", where.table,
                              FileStep::Open);
            }
            mine = own.value;
        }
        // A writer opens the journal writable at once: its change writes over the idle one.
        const JournalState state =
            mode == LockMode::Exclusive
                ? JournalStateForChange(journal, where.faults, lock.value.idle_, kept)
                : JournalStateAt(journal, kept);
        if (state != JournalState::Hot) {
            lock.value.table_ = mine;
            return lock;
        }
        lock.value.Release();
        if (auto s = RecoverStore(where); !s.ok()) {
            return s;
        }
    }
    return FailOn(Error::LockTimeout, "a journal keeps reappearing at " + journal.string(), journal,
                  FileStep::Lock);
}

Status RecoverStore(const StoreLocation& where) {
    const auto& journal = where.journal;
    const JournalState seen = JournalStateAt(journal);
    if (seen == JournalState::None) {
        return {};
    }
    auto table = File::Open(where.table, true, where.faults);
    if (!table.ok()) {
        if (seen == JournalState::Idle) {
            return {};  // nothing unfinished; the idle journal stays where it cannot be tidied
        }
        if (table.status.error == Error::Io) {
            return FailOn(Error::ReadOnly,
                          "an unfinished change needs rolling back: " + table.status.detail,
                          where.table, FileStep::Write);
        }
        return table.status;
    }
    std::optional<File> blocks;
    if (!where.blocks.empty() && FileExists(where.blocks)) {
        auto opened = File::Open(where.blocks, true, where.faults);
        if (!opened.ok()) {
            return opened.status;
        }
        blocks.emplace(std::move(opened.value));
    }
    auto lock = StoreLock::Take(table.value, LockMode::Exclusive, Clock::now() + where.wait);
    if (!lock.ok()) {
        return OnFile(std::move(lock.status), where.table, FileStep::Lock);
    }
    StoreFiles files;
    files.table = &table.value;
    files.blocks = blocks ? &*blocks : nullptr;
    files.journal = journal;
    files.durability = where.durability;
    files.faults = where.faults;
    files.setAside = where.setAside;
    if (JournalStateAt(journal) == JournalState::Idle) {
        // Tidied away under the lock: no change is under way, and the next one makes it anew.
        return RemoveFile(journal, where.faults);
    }
    return RollBackJournal(files).status;
}

}  // namespace tamsel::history
