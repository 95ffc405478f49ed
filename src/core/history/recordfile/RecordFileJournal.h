#pragma once
// Atomic changes of a store's two files through a rollback journal beside them: the table
// file's path with "-journal" appended (Date.edb-journal).
//
// THE RULES. Every change of the files keeps all of them:
//  1. Every change happens under the exclusive store lock (StoreLock.h), every read under at
//     least the shared one. So a journal that a holder of the lock finds belongs to no live
//     writer: it is hot.
//  2. Before any byte of either file below the file's length at the start of the change is
//     written or cut off, the journal holds that byte's original value, the value the change
//     gives it, and the files' lengths before, during and after the change, and is complete;
//     with Durability::Full it is synced, and so is the directory entry that names it (synced
//     once, when the journal file is made; the idle mark says so, rule 4). Each
//     byte is written at most once by a change, so that at any moment it holds one of the
//     two values.
//  3. Bytes at or beyond a file's original length are not restored: rolling back cuts the
//     file to that length. The journal holds what the change writes there all the same, so
//     that the files can be recognised.
//  4. With Durability::Full both changed files are synced before the commit. The journal file
//     is kept for the next change: the commit is one write over its first 16 bytes, the idle
//     mark (eight zero bytes, then "WEDJNAME" when the journal's name is known to be durable,
//     else eight more zeros), with Full then synced. A journal whose first eight bytes are
//     zero is idle: its change is committed, and nothing ever rolls it back. A journal longer
//     than 1 MiB is then cut back to 1 MiB.
//  5. A complete hot journal (any journal that is not idle) is rolled back before anything
//     reads the files, but only onto the files it was written for (rule 6): every range
//     written back, both files cut (or grown) to their original lengths, synced, and then the
//     journal removed. A crash during
//     the rollback leaves the journal to be rolled back again, which gives the same files.
//  6. The files are the ones a journal was written for when each file's length lies between
//     its lengths before and after the change (or the most it held meanwhile), the bytes cut
//     off below the original length are all in the journal, and every byte of every range
//     holds either its value before the change or the one the change gives it (beyond the
//     original length: that value or zero, which a file a crash grew may show). So a rollback
//     only ever undoes bytes this change wrote. A complete journal whose files do not match
//     (a backup copied over the pair after a crash, a pair made anew) is set aside: never
//     applied, never removed, but renamed to <journal>.orphan (.orphan-2, ... when that name
//     is taken) and reported, and the files stay exactly as they are.
//  7. An incomplete journal (a header or a range whose checksum fails: the crash came while
//     it was being written) is removed as it is; by rule 2 the files were not touched. A
//     journal that cannot be read, or whose files cannot be (a block file missing, a failed
//     read), is none of these: it stays, and the lock fails with the error.
//  8. A change that fails after it began changing the files rolls itself back at once.
//  9. An idle journal is harmless beside any pair (one copied in from elsewhere included): it
//     is written over by the next change. RecoverStore removes it, under the exclusive lock.
//  With Durability::NoSync the syncs of rules 2, 4 and 5 are skipped: a crash of the process
//  still leaves whole files, a crash of the machine may not.
//
// JOURNAL FILE, version 3 (integers little-endian):
//   header, 96 bytes:
//      0   8  magic, the ASCII bytes "WEDJRNL3"
//      8   4  salt, chosen per journal and mixed into every checksum, so that bytes of an
//             older journal never pass for this one's
//     12   4  reserved, zero
//     16   8  length of the table file before the change
//     24   8  length of the block file before the change; -1 when the store has none
//     32   8  length of the table file after the change
//     40   8  length of the block file after the change; -1 when the store has none
//     48   8  the most the table file holds during the change (at least both lengths above)
//     56   8  the same for the block file; -1 when the store has none
//     64   8  number of ranges that follow
//     72  16  reserved, zero
//     88   8  checksum of bytes 0..87
//   then each range, the table file's first, each file's in order of offset:
//      0   4  file: 0 the table file, 1 the block file
//      4   4  flags: bit 0, the old bytes in zero-run form (JournalCoding.h); bit 1, the
//             change's bytes in zero-run form; bit 2, a range at or beyond the file's
//             original length (it has no old bytes: the cut restores it)
//      8   8  offset in that file
//     16   8  length n, at least 1 and at most 1 MiB
//     24   8  stored size a of the old bytes: n, less in zero-run form, 0 with bit 2
//     32   8  stored size b of the change's bytes: n, or less in zero-run form
//     40   a  the bytes the range held before the change
//   40+a   b  the change's bytes: below the original length the exclusive-or of each byte
//             before and after the change (zero where the change leaves it as it was); at or
//             beyond it, the bytes the change writes (zero where it writes none)
// 40+a+b   8  checksum of the range's first 40 bytes and its a + b bytes
//   A part is in zero-run form only where that is shorter. A longer stretch of a file is
//   journalled as pieces of at most 1 MiB, each a range of its own; a journal with a longer range
//   is not one of ours and counts as incomplete. The ranges below the original length cover every
//   byte there that the change writes or cuts off; those beyond it lie below the most the file
//   holds. Bytes of an earlier, longer change may follow the last range (the file is written over,
//   not made anew); the salt keeps them from passing for this one's.
//
// JOURNAL FILE, version 2, as earlier versions of the program wrote it (read, never written):
//   laid out as version 3 with the magic "WEDJRNL2", made anew for each change and removed at
//   its commit; nothing follows its last range.
//
// JOURNAL FILE, version 1, as earlier versions of the program wrote it (read, never written):
//   header, 64 bytes: magic "WEDJRNL1" at 0, salt at 8, the two lengths before the change at
//   16 and 24, the number of ranges at 32, checksum of bytes 0..55 at 56; each range: file
//   (4), form (4: 0 plain, 1 zero runs), offset (8), length n (8), in zero-run form the
//   stored size m (8), the old bytes (n, or m), checksum (8). It holds the old bytes only, so
//   it cannot show that the files are the ones it was written for: it is taken as theirs only
//   when every file has its original length and every range its old bytes (a rollback would
//   then change nothing), and otherwise set aside as above.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// A complete journal found beside files it was not written for (rule 6), kept unapplied.
struct SetAsideJournal {
    std::filesystem::path journal;  // where it was found
    std::filesystem::path kept;     // where it lies now: <journal>.orphan, or .orphan-2, ...
    std::string reason;             // what did not match, for people
};

// Told of each journal set aside, on the thread that found it, while it holds the store lock:
// it must be quick and must not use the store.
using SetAsideHandler = std::function<void(const SetAsideJournal&)>;

// A journal the exclusive store lock found idle, opened writable then: the first change under
// that lock writes over it rather than opening it again. A store kept open also keeps the
// journal its last change committed, for the next lock to look at through it.
struct IdleJournal {
    File file;
    bool named = false;  // its idle mark vouches for its name in the directory
    FileIdentity identity;
};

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
    // Told when a journal found there is set aside; none: nobody is.
    const SetAsideHandler* setAside = nullptr;
    // The idle journal the lock kept open, taken (emptied) by the change that uses it; none,
    // or empty: the change opens the journal itself.
    std::optional<IdleJournal>* idle = nullptr;
    // Where a committed change leaves its journal open (idle) for the store's next lock;
    // none: it is closed.
    std::optional<IdleJournal>* keep = nullptr;
};

std::filesystem::path JournalPathOf(const std::filesystem::path& table);

// The bytes [offset, offset + n) of a range written by Commit::Rewrite, into `out`.
using RangeProducer = std::function<void(std::int64_t offset, std::int64_t n, char* out)>;

// One atomic change of the two files. Collect the change (Write, Rewrite, Truncate), then Run
// it: the journal is written, then the files are changed, and the journal's idle mark commits.
// A change whose writes fail part way is rolled back.
class Commit {
  public:
    // The caller holds the exclusive store lock from before this until Run has returned.
    explicit Commit(StoreFiles files);
    Commit(const Commit&) = delete;
    Commit& operator=(const Commit&) = delete;

    // Writes `bytes` at `offset`. Writes may overlap; the later one wins.
    void Write(StoreFile file, std::int64_t offset, std::string bytes);
    // Writes `size` bytes at `offset` from memory that stays the caller's: it must hold them
    // unchanged until Run has returned (a purge frees thousands of chains, and the block
    // writer's copies of them are not copied again).
    void WriteHeld(StoreFile file, std::int64_t offset, const char* bytes, std::int64_t size);
    // Writes `length` bytes at `offset` that `produce` gives, in pieces of at most `piece`
    // bytes (a move of many records, never held in memory whole). `produce` is asked for
    // each byte by the journal (once or twice) and for the write, and must give the same
    // bytes every time; it may read the file itself only at offsets it has not yet been asked
    // to write (the pieces are written in order of offset). The range must overlap no other write.
    void Rewrite(StoreFile file, std::int64_t offset, std::int64_t length, std::int64_t piece,
                 RangeProducer produce);
    // Cuts the file (or grows it with zeros) after every write.
    void Truncate(StoreFile file, std::int64_t length);

    Status Run();

  private:
    struct Pending {
        StoreFile file;
        std::int64_t offset;
        std::int64_t size;
        std::string bytes;  // its bytes, unless they are held by the caller
        std::size_t order;  // of the call to Write
        const char* held = nullptr;
    };
    struct Produced {
        StoreFile file;
        std::int64_t offset;
        std::int64_t length;
        std::int64_t piece;
        RangeProducer produce;
    };
    using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;  // [begin, end)

    static std::size_t Index(StoreFile file) { return std::size_t(file); }
    static const char* DataOf(const Pending& w) {
        return w.held != nullptr ? w.held : w.bytes.data();
    }
    // Whether the write `next` can go to its file in one with the writes before it, which
    // begin at `begin` and end at `end`: the bytes between lie below the file's original
    // length, are few, and no part of the change writes them.
    bool Joins(const Pending& next, std::int64_t begin, std::int64_t end) const;
    File& FileOf(StoreFile file) const;
    Status Plan();
    Status OpenJournal();
    Status LearnIdentity();
    Status WriteJournal();
    // The bytes [offset, offset + n) of `file` as the change leaves them, over `out`, which
    // holds them as they were; returns how many of them the change writes (n: all of them,
    // so `out` need not hold anything before).
    std::int64_t Overlay(StoreFile file, std::int64_t offset, std::int64_t n, char* out) const;
    // The writes into one file, in order of offset.
    Status ApplyWrites(StoreFile only);
    Status WriteJoined(std::size_t i, std::size_t j, std::string& joined);
    Status Settle(StoreFile file);
    // The idle mark written over the journal: the commit.
    Status Finish();
    Status Abandon(Status failure);

    StoreFiles files_;
    std::array<std::int64_t, 2> original_{0, -1};
    std::array<std::int64_t, 2> after_{0, -1};
    std::array<std::int64_t, 2> longest_{0, -1};
    std::array<std::int64_t, 2> writtenEnd_{0, 0};  // the end of the last byte written
    std::array<Ranges, 2> preserved_;               // below the original length
    std::array<std::int64_t, 2> cut_{-1, -1};
    std::array<bool, 2> touched_{false, false};
    std::vector<Pending> writes_;  // after Plan: one file's at a time, in order of offset
    std::vector<Produced> produced_;
    std::optional<File> journal_;    // open from the journal's first write to the commit
    FileIdentity journalIdentity_;   // known when the change leaves the journal open
    bool named_ = false;             // the journal's name is durable in its directory
    std::int64_t journalBytes_ = 0;  // what this change wrote of it
};

// What lies at a journal's path: nothing, an idle journal (the change that wrote it is
// committed), or one that may be hot (anything else, an unreadable file included: the
// recovery looks at it closely). A cheap look, for taking the store lock.
// With `kept`, a journal held open from an earlier change is read instead of opening the
// path, but only while the path still names that very file; otherwise `kept` is emptied.
enum class JournalState { None, Idle, Hot };
JournalState JournalStateAt(const std::filesystem::path& journal,
                            std::optional<IdleJournal>* kept = nullptr);
// The same look for a writer: an idle journal is opened writable (or taken from `kept`) and
// kept in `idle`. When it cannot be opened writable or its mark cannot be read whole, it is
// looked at as above.
JournalState JournalStateForChange(const std::filesystem::path& journal, FileFaults* faults,
                                   std::optional<IdleJournal>& idle,
                                   std::optional<IdleJournal>* kept = nullptr);

// What became of a journal found beside the files.
enum class JournalOutcome {
    None,        // there was none, or an idle one (left as it is)
    RolledBack,  // it belonged to the files and was rolled back (rule 5)
    Removed,     // it was incomplete (rule 7)
    SetAside,    // it did not belong to the files (rule 6); `files.setAside` was told
};

// Rolls back, removes or sets aside the journal at `files.journal` (rules 5 to 7); nothing to
// do when there is none. A failure keeps the journal. The caller holds the exclusive store
// lock and opened both files writable.
Result<JournalOutcome> RollBackJournal(const StoreFiles& files);

}  // namespace tamsel::history
