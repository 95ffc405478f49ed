#pragma once
// Atomic changes of a store's two files through a rollback journal beside them: the table
// file's path with "-journal" appended (Date.edb-journal).
//
// THE RULES. Every change of the files keeps all of them:
//  1. Every change happens under the exclusive store lock (StoreLock.h), every read under at
//     least the shared one. So a journal that a holder of the lock finds belongs to no live
//     writer: it is hot.
//  2. Before any byte of either file below the file's length at the start of the change is
//     written or cut off, the journal holds that byte's original value and both original
//     lengths, and is complete; with Durability::Full it is synced, and so is the directory
//     entry that names it.
//  3. Bytes at or beyond a file's original length need no journal: rolling back cuts the
//     file to that length.
//  4. With Durability::Full both changed files are synced before the journal is removed.
//     Removing the journal (and, with Full, syncing the directory) is the commit.
//  5. A complete hot journal is rolled back before anything reads the files: every range
//     written back, both files cut (or grown) to their original lengths, synced, and then
//     the journal removed. A crash during the rollback leaves the journal to be rolled back
//     again, which gives the same files.
//  6. An incomplete journal (a header or a range whose checksum fails: the crash came while
//     it was being written) is removed as it is; by rule 2 the files were not touched. So is
//     one that does not fit the files (they are shorter than it could restore: a pair made
//     anew). A journal that cannot be read, or whose files cannot be (a block file missing,
//     a failed read), is neither: it stays, and the lock fails with the error.
//  7. A change that fails after it began changing the files rolls itself back at once.
//  With Durability::NoSync the syncs of rules 2, 4 and 5 are skipped: a crash of the process
//  still leaves whole files, a crash of the machine may not.
//
// JOURNAL FILE (integers little-endian):
//   header, 64 bytes:
//      0   8  magic, the ASCII bytes "WEDJRNL1"
//      8   4  salt, chosen per journal and mixed into every checksum, so that bytes of an
//             older journal never pass for this one's
//     12   4  reserved, zero
//     16   8  length of the table file before the change
//     24   8  length of the block file before the change; -1 when the store has none
//     32   8  number of ranges that follow
//     40  16  reserved, zero
//     56   8  checksum of bytes 0..55
//   then each range, in order:
//      0   4  file: 0 the table file, 1 the block file
//      4   4  form of the bytes: 0 plain, 1 zero runs (JournalCoding.h)
//      8   8  offset in that file
//     16   8  length n, at least 1 and at most 1 MiB
//   plain form:
//     24   n  the bytes the range held before the change
//   24+n   8  checksum of the range's first 24 bytes and its n bytes
//   zero-run form (n at most 1 MiB; written only where it is shorter):
//     24   8  stored length m, less than n
//     32   m  the bytes the range held before the change, in zero-run form
//   32+m   8  checksum of the range's first 32 bytes and its m bytes
//   A longer stretch of a file is journalled as pieces of 1 MiB, each a range of its own; a
//   journal with a longer range is not one of ours and counts as incomplete.
//   Every range lies within its file's original length; nothing follows the last one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/recordfile/FileAccess.h"

namespace tamsel::history {

class SyncWorker;

enum class Durability {
    Full,    // the journal, the directory and the files are synced as the rules say
    NoSync,  // no syncs: whole files after a crash of the process, not of the machine
};

enum class StoreFile : std::uint8_t { Table = 0, Blocks = 1 };

// The files one change works on.
struct StoreFiles {
    File* table = nullptr;
    File* blocks = nullptr;  // none when the store has no block file
    std::filesystem::path journal;
    Durability durability = Durability::Full;
    FileFaults* faults = nullptr;  // for the journal file and its removal
    // The files' lengths when the caller knows them (under the lock); -1: ask the files.
    std::int64_t tableSize = -1;
    std::int64_t blockSize = -1;
    // Mappings of the files the journal may take the original bytes from; none: read them.
    // No view of them may be in use during the commit: a range beyond what is mapped moves
    // the mapping.
    FileMapping* tableView = nullptr;
    FileMapping* blockView = nullptr;
    // Runs two syncs of one step side by side; none: one after the other.
    SyncWorker* syncs = nullptr;
};

std::filesystem::path JournalPathOf(const std::filesystem::path& table);

// One atomic change of the two files. Collect the change (Preserve, Write, Truncate), then
// Begin (the journal is written and the buffered writes applied), optionally WriteNow for
// large moves computed on the way, and Finish (the commit). Run does Begin and Finish. A
// change that was begun and is dropped without Finish is rolled back.
class Commit {
  public:
    // The caller holds the exclusive store lock from before this until Finish has returned.
    explicit Commit(const StoreFiles& files);
    Commit(const Commit&) = delete;
    Commit& operator=(const Commit&) = delete;
    ~Commit();

    // The original bytes of this range go to the journal (the part below the file's length).
    void Preserve(StoreFile file, std::int64_t offset, std::int64_t length);
    // Writes `bytes` at Begin; the range is preserved.
    void Write(StoreFile file, std::int64_t offset, std::string bytes);
    // Cuts the file at Finish, after every write; the bytes cut off are preserved.
    void Truncate(StoreFile file, std::int64_t length);

    Status Begin();
    // A write after Begin, within the preserved ranges or beyond the original length.
    Status WriteNow(StoreFile file, std::int64_t offset, std::string_view bytes);
    Status Finish();
    Status Run();

  private:
    struct Pending {
        StoreFile file;
        std::int64_t offset;
        std::string bytes;
    };
    using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;  // [begin, end)

    static std::size_t Index(StoreFile file) { return std::size_t(file); }
    File& FileOf(StoreFile file) const;
    Status WriteJournal();
    Status Abandon(Status failure);

    enum class State { Collecting, Begun, Done };
    StoreFiles files_;
    std::array<std::int64_t, 2> original_{0, -1};
    std::array<Ranges, 2> preserved_;
    std::array<std::int64_t, 2> cut_{-1, -1};
    std::array<bool, 2> touched_{false, false};
    std::vector<Pending> writes_;
    State state_ = State::Collecting;
};

// Rolls back or removes the journal at `files.journal` (rules 5 and 6); nothing to do when
// there is none. A failure keeps the journal. The caller holds the exclusive store lock and opened
// both files writable.
Status RollBackJournal(const StoreFiles& files);

}  // namespace tamsel::history
