#pragma once
// The lock that makes every operation on a store see, and leave, one committed state.
//
// Three lock bytes of the table file, POSIX open-file-description locks:
//   byte 16, the store byte (the count word's lock byte): shared while an operation reads,
//     exclusive while one changes the files, held for the whole operation, from reading
//     the count and locating its records to the end of its commit;
//   byte 17, the pending byte: taken in one request with the store byte (both or neither);
//     a writer holds it exclusively until it is done, a reader lets it go at once;
//   byte 18, the waiting byte: a party that found the lock taken holds it (shared) until it
//     gets the lock, and a party that comes for the lock while someone else waits lets the
//     waiter go first, so that a process changing the store again and again (each time
//     releasing and at once retaking the lock) cannot starve another.
// Locks held by someone else are retried, with short sleeps, until the wait time runs out
// (never less than kStoreLockMinimumWait).
//
// Taking the lock also finishes what a crash left behind: a journal found under the lock is
// hot (RecordFileJournal.h, rule 1), and it is rolled back, removed when incomplete, or set
// aside when it was not written for these files (and StoreLocation::setAside told), under
// the exclusive lock before the lock is handed out. This needs write access to the
// files, even for a reader. Last, the lock checks that the table file is still the one at
// its path: a pair replaced meanwhile (a reset) is reported as NotFound.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/RecordFileJournal.h"

namespace tamsel::history {

enum class LockMode { Shared, Exclusive };

inline constexpr std::int64_t kStoreLockByte = 16;
inline constexpr std::int64_t kPendingLockByte = 17;
inline constexpr std::int64_t kWaitingLockByte = 18;

// Where a store's files are and how to roll back a journal found there.
struct StoreLocation {
    std::filesystem::path table;
    std::filesystem::path blocks;  // empty when the store has no block file
    std::chrono::milliseconds wait{2000};
    Durability durability = Durability::Full;
    FileFaults* faults = nullptr;
    // Told of a journal found there that is set aside, not rolled back; none: nobody is.
    const SetAsideHandler* setAside = nullptr;
    std::filesystem::path journal = JournalPathOf(table);  // worked out once
};

// The store lock is waited for at least this long, whatever wait time a caller asks for.
inline constexpr std::chrono::milliseconds kStoreLockMinimumWait{2000};

inline std::chrono::milliseconds StoreLockWait(std::chrono::milliseconds wait) {
    return std::max(wait, kStoreLockMinimumWait);
}

// The location of the store whose table file is `table` (its block file beside it, ".edt"),
// with the store lock waited for StoreLockWait(wait).
StoreLocation StoreLocationOf(const std::filesystem::path& table, std::chrono::milliseconds wait,
                              Durability durability = Durability::Full,
                              FileFaults* faults = nullptr);

class StoreLock {
  public:
    StoreLock() = default;
    // Locks the store through `table`, an open file of `where.table`. `kept`: the journal a
    // store kept open from its last change, looked at instead of opening the path while the
    // path still names it (JournalStateAt). `held`: the identity of `table` when known (a
    // store kept open), which spares asking the open file for it.
    static Result<StoreLock> Acquire(const File& table, const StoreLocation& where, LockMode mode,
                                     std::optional<IdleJournal>* kept = nullptr,
                                     const FileIdentity* held = nullptr);
    LockMode mode() const { return mode_; }
    // The table file's length and identity when the lock was taken.
    const FileStat& tableStat() const { return table_; }
    // The journal found idle when the exclusive lock was taken, open for the first change
    // under it.
    std::optional<IdleJournal>* idleJournal() { return &idle_; }
    // From exclusive to shared, letting readers in and keeping writers out throughout.
    Status Downgrade();
    void Release();

  private:
    friend Status RecoverStore(const StoreLocation& where);
    static Result<StoreLock> Take(const File& table, LockMode mode,
                                  std::chrono::steady_clock::time_point deadline);

    // The store byte, with the pending byte beside it while exclusive.
    FileLock store_;
    LockMode mode_ = LockMode::Shared;
    FileStat table_{-1, {}};
    std::optional<IdleJournal> idle_;
};

// Rolls back (or removes, or sets aside) a hot journal of the store at `where`, if there is
// one, and removes an idle one: opens both files writable and takes the exclusive lock for
// it. So after it no journal is left (unless one is set aside, or the files are read-only).
Status RecoverStore(const StoreLocation& where);

}  // namespace tamsel::history
