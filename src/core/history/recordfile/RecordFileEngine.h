#pragma once
// A small single-table record-file engine over the two files described in
// RecordFileFormat.h: <name>.edb with fixed-length records and <name>.edt with the chains of
// variable-length values.
//
// The engine keeps a list of open stores and one current store; every operation except
// OpenStore, IsStoreOpen and SelectStore works on the current store and its current record
// position (0-based; -1 and `count` are valid positions without a record). It is not
// thread-safe: one thread at a time (the history store serialises its use).
//
// Several processes (or several engines of one process) may use the same files at once.
// Every call that reads takes the shared store lock, every call that changes the files the
// exclusive one (StoreLock.h), for the call; LockStore holds it across calls instead, so that
// an operation reads the count, locates its record and writes it as one. The record count is
// read whenever the lock is taken; GoTo, GoLast and Skip use the count last read. Each lock
// also checks that the table file and the block file held are still the files their paths
// name (NotFound when not), so a store may stay open while other parties come and go.
//
// Every call that changes the files is one atomic change (RecordFileJournal.h): after a
// crash at any point, the next one to take the lock finds either all of it or none of it.
// The header and the descriptors are read once per open. The first writable open of a pair
// in an engine also mends what a crash of an older engine may have left (RecordFileRepair.h);
// later opens mend only what a cheap look at the lengths shows.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/RecordFileError.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/RecordFileJournal.h"
#include "core/history/recordfile/RecordFileRepair.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history {

class SyncWorker;

struct FieldDescriptor {
    std::string name;  // GBK, the bytes before the first zero
    format::FieldType type = format::FieldType::FixedText;
    std::int32_t offset = 0;  // of the slot within the record
    std::int32_t width = 0;   // type 10 only
    std::int64_t slotSize = 0;
};

// A field by name (compared ignoring ASCII case) or by 1-based number.
class FieldRef {
  public:
    FieldRef(std::string_view name) : ref_(name) {}               // NOLINT: names read naturally
    FieldRef(const char* name) : ref_(std::string_view(name)) {}  // NOLINT
    FieldRef(const std::string& name) : ref_(std::string_view(name)) {}  // NOLINT
    FieldRef(int number) : ref_(number) {}                               // NOLINT
    const std::variant<std::string_view, int>& get() const { return ref_; }

  private:
    std::variant<std::string_view, int> ref_;
};

// A field and the bytes to write into it; both are views that must outlive the call.
struct FieldValue {
    FieldRef field;
    std::string_view value;
};

// One record's part of a batch (ApplyRecordChanges): the fields to write into the record at
// `position` (0-based), or into a new record after the last one when it is kAppendRecord.
struct RecordChange {
    static constexpr std::int64_t kAppendRecord = -1;
    std::int64_t position = kAppendRecord;
    std::vector<FieldValue> values;
};

// One record as ReadRecords returns it.
struct RecordRow {
    std::int64_t position = 0;        // 0-based
    std::int32_t id = 0;              // negative while marked deleted
    std::vector<std::string> values;  // in the order of the requested fields
    Status status;  // the first value that could not be read (that value stays empty)
};

// One record as ScanRecords shows it. The views point into the files' mapping (or a
// buffer of the engine) and are valid only during the visit.
struct RecordView {
    std::int64_t position = 0;
    std::int32_t id = 0;
    std::span<const std::string_view> values;
    const Status& status;
};

// Returns false to end the scan.
using RecordVisitor = std::function<bool(const RecordView&)>;

struct OpenOptions {
    std::string alias;
    bool readOnly = false;  // no writes; a file that needs repair fails to open instead
    bool repair = true;     // mend what an old crash left (writable opens only)
    // Keeps the store lock the open took held in this mode, as LockStore would take it
    // right after the open (without releasing it in between).
    std::optional<LockMode> lock;
};

class RecordFileEngine {
  public:
    struct Options {
        std::chrono::milliseconds lockWait{5000};
        Durability durability = Durability::Full;
        FileFaults* faults = nullptr;  // a test seam; none in the program
        // Told of each journal that a lock finds beside the files but not written for them,
        // set aside unapplied (RecordFileJournal.h, rule 6).
        SetAsideHandler onSetAside = {};
    };

    RecordFileEngine() : RecordFileEngine(Options{}) {}
    explicit RecordFileEngine(Options options);
    ~RecordFileEngine();
    RecordFileEngine(const RecordFileEngine&) = delete;
    RecordFileEngine& operator=(const RecordFileEngine&) = delete;

    // Adds ".edb" when the name has no extension and resolves it against the current
    // directory. Fails when that file is open already. Opens the block file (same path,
    // ".edt") when a field needs it. Under the store lock (which first rolls back a change
    // a crash left unfinished) checks the header and descriptors and, when writable, mends
    // what an old crash left (RecordFileRepair.h: everything the first time this engine
    // opens the pair, later only lengths that disagree), then makes the store current at
    // record 0. A read-only open fails instead when the lengths need mending.
    Status OpenStore(std::string_view name, const OpenOptions& options = {});
    bool IsStoreOpen(std::string_view name) const;
    // Makes current the open store whose alias, name or full path equals `name`,
    // ignoring ASCII case.
    Status SelectStore(std::string_view name);
    // Closes the named store (matched as in SelectStore), or the current one.
    Status CloseStore(std::string_view name = {});
    void CloseAllStores();

    // Holds the current store's lock until UnlockStore (or CloseStore): every call in
    // between sees and changes one state. A change under the shared lock fails
    // (LockedForReading); the lock is never upgraded behind the caller's back.
    Status LockStore(LockMode mode);
    Status UnlockStore();
    // Whether the current store's files still are as the open found them, under the lock held
    // now (LockStore): the lengths agree with the headers, as every open looks, and the table's
    // header and descriptors (but for the count words) and the block file's version are the
    // ones the open read. A store kept open across operations asks it after each LockStore and
    // is opened anew (and so checked and mended as any open does) when they are not: files
    // written over in place, say by a copy of other files onto them.
    Result<bool> StillAsOpened();

    Result<std::int32_t> RecordCount();
    Status GoFirst();
    Status GoLast();
    Status GoTo(std::int64_t oneBased);
    Status Skip(std::int64_t n = 1);
    Result<std::int64_t> Position() const;

    // Appends a record (the header's next id, every field empty) after the last one and
    // makes it current, whatever the position was.
    Status AddEmptyRecord();
    // Appends a record holding `values`, the other fields empty: the same bytes as
    // AddEmptyRecord followed by WriteFields, written at once under the count lock.
    Status AppendRecord(std::span<const FieldValue> values);
    // Type 10 and 12 fields read as text, type 11 as bytes; the other types as the raw
    // little-endian bytes of their slot.
    Result<std::string> ReadField(FieldRef field);
    Result<std::int32_t> RecordId();
    Status WriteField(FieldRef field, std::string_view value);
    // Writes several fields of the current record under one record lock. All fields are
    // resolved before anything is written.
    Status WriteFields(std::span<const FieldValue> values);
    Status MarkDeleted();
    // Removes every marked record with its chains; keeps the order and the next id; the
    // current position is 0 afterwards.
    Status Purge();
    // Marks the records at `positions` (0-based) and purges, as one change: the marks never
    // reach the files on their own.
    Status PurgeRecords(std::span<const std::int64_t> positions);
    // Writes every change of `changes`, in order, as one atomic change: a crash or a failure
    // leaves all of them or none. New records get the next ids in the order given, exactly the
    // bytes successive AppendRecord calls would give; a record changed twice takes both writes
    // in turn. Every field is resolved and every position checked before anything is written.
    // The current position is the last record named afterwards.
    Status ApplyRecordChanges(std::span<const RecordChange> changes);
    // Mends the current store's files (see RecordFileRepair.h) as one change. Needs the
    // store opened writable.
    Result<RepairSummary> RepairStore(RepairMode mode);

    // Visits up to `maxCount` records from position `first` (0-based) with the given fields,
    // under one shared lock (the count read under it too), without copying them. The visitor runs
    // while a batch is locked: it must be quick and must not call the engine. Does not move the
    // current position.
    Status ScanRecords(std::int64_t first, std::int64_t maxCount, std::span<const FieldRef> fields,
                       const RecordVisitor& visit);
    // The same records, copied.
    Result<std::vector<RecordRow>> ReadRecords(std::int64_t first, std::int64_t maxCount,
                                               std::span<const FieldRef> fields);

    Result<std::vector<FieldDescriptor>> Fields() const;

    // One open store; defined inside the engine's own sources.
    struct Store;
    class CallLock;

  private:
    Result<Store*> Current() const;
    // The store lock for one call: a no-op when the caller holds a sufficient one already.
    // Reads the record count. An exclusive lock on a store opened read-only is refused.
    Result<CallLock> Lock(Store& store, LockMode mode);
    Status ReadHeaderWords(Store& store);
    // Mends the store's files as one change, under the exclusive lock.
    Result<RepairSummary> Repair(Store& store, RepairMode mode);
    Status RemoveRecords(Store& store, std::span<const std::int64_t> positions);
    Result<const FieldDescriptor*> Resolve(const Store& store, FieldRef field) const;
    Status CheckRecord(Store& store, std::int64_t position);
    // Lock, then CheckRecord of the current position: the start of each operation on the
    // current record.
    Result<CallLock> LockCurrentRecord(Store& store, LockMode mode);
    Result<std::vector<const FieldDescriptor*>> ResolveForWrite(
        Store& store, std::span<const FieldValue> values) const;

    FileMapping& MappingOf(const FileIdentity& file);

    Options options_;
    // For the syncs of a commit with Durability::Full; its thread starts on first use.
    std::unique_ptr<SyncWorker> syncs_;
    std::vector<std::unique_ptr<Store>> stores_;
    Store* current_ = nullptr;
    // Mappings outlive the opens that made them, so that the pages of a file read again and
    // again (the list reload) stay mapped. Views are still bounded by each read's own size.
    std::map<FileIdentity, std::unique_ptr<FileMapping>> mappings_;
    // Pairs (table, block file) found sound, or mended, by this engine: later opens skip the
    // full look. Only our own atomic changes touch a pair after that.
    std::set<std::pair<FileIdentity, FileIdentity>> verified_;
};

// The full path a store name stands for: ".edb" added when there is no extension, resolved
// against the current directory.
std::filesystem::path ResolveStorePath(std::string_view name);

}  // namespace tamsel::history
