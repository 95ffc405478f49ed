// Record reads and writes, appending, marking and purging.
#include <cstring>
#include <map>
#include <optional>

#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/RecordFileStore.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

using format::FieldType;
using format::GetInt32;
using format::PutInt32;

namespace {

// The value a slot holds, for the types read from the record alone.
std::string SlotValue(const FieldDescriptor& f, const char* slot) {
    // Fixed text ends at its first zero byte, or fills the whole width when it has none. Every
    // other type returns its raw slotSize bytes.
    if (f.type == FieldType::FixedText) {
        const void* zero = std::memchr(slot, 0, std::size_t(f.width));
        return std::string(
            slot, zero ? std::size_t(static_cast<const char*>(zero) - slot) : std::size_t(f.width));
    }
    return std::string(slot, std::size_t(f.slotSize));
}

// Fills a non-chain slot from `value`.
void PutSlot(const FieldDescriptor& f, char* slot, std::string_view value) {
    // The slot is zeroed first, so a shorter value leaves zeros behind it. For example, "abc" in a
    // fixed-text slot of width 8 becomes "abc" followed by five zero bytes, and a 9-byte value is
    // cut to 8 with no terminator.
    std::memset(slot, 0, std::size_t(f.slotSize));
    if (f.type == FieldType::FixedText) {
        value = value.substr(0, value.find('\0'));
        value = value.substr(0, std::size_t(f.width));  // no terminator when it fills the slot
        std::memcpy(slot, value.data(), value.size());
    } else if (f.type == FieldType::Boolean) {
        // A boolean slot holds 1 when the value's first byte is non-zero, and 0 for an empty value
        // or a leading zero.
        slot[0] = (!value.empty() && value[0] != 0) ? 1 : 0;
    } else {
        // Other types take at most slotSize bytes; any bytes beyond that are dropped.
        std::memcpy(slot, value.data(), std::min(value.size(), std::size_t(f.slotSize)));
    }
}

}  // namespace

Status RecordFileEngine::CheckRecord(Store& store, std::int64_t position) {
    if (!store.HasRecord(position)) {
        return Fail(Error::NoCurrentRecord, "position " + std::to_string(position));
    }
    return {};
}

// Takes the lock first, then checks that the current record exists: the count that HasRecord
// relies on is only trustworthy once it has been read under the lock.
Result<RecordFileEngine::CallLock> RecordFileEngine::LockCurrentRecord(Store& store,
                                                                       LockMode mode) {
    auto lock = Lock(store, mode);
    if (!lock.ok()) {
        return lock.status;
    }
    if (auto s = CheckRecord(store, store.current); !s.ok()) {
        return s;
    }
    return lock;
}

namespace {

// Reads bytes of the record at `position`; when the file ends before them, the record is
// not there (another party may have purged it).
Status ReadRecordBytes(RecordFileEngine::Store& store, std::int64_t position, std::int64_t from,
                       void* out, std::int64_t length) {
    // The length is asked for on each read, so a view never reaches past the table as it now is.
    auto size = store.TableSize();
    if (!size.ok()) {
        return size.status;
    }
    Status s;
    if (store.tableView != nullptr) {
        auto view = store.tableView->View(store.table, size.value,
                                          store.RecordOffset(position) + from, length);
        if (view.ok()) {
            std::memcpy(out, view.value, std::size_t(length));
        }
        s = view.status;
    } else {
        s = store.table.ReadAt(out, length, store.RecordOffset(position) + from);
    }
    // A short read means the record is gone, for instance purged by another party. The caller sees
    // NoCurrentRecord rather than damage.
    if (s.error == Error::Damaged) {
        return Fail(Error::NoCurrentRecord,
                    "record " + std::to_string(position) + " lies beyond the end of the file");
    }
    return s;
}

// Fills the slots of `record` for `values`; chains are written through `writer`, begun on
// the first chain value. Returns the span of record bytes that changed in `lo`..`hi`.
// Nothing reaches the files: the caller stages the writer and the record into one change.
Status FillSlots(RecordFileEngine::Store& store, char* record,
                 std::span<const FieldDescriptor* const> targets,
                 std::span<const FieldValue> values, std::optional<BlockWriter>& writer,
                 std::int64_t& lo, std::int64_t& hi) {
    // For each value, lo and hi widen to cover the target slot, chain or not, so the caller can
    // trim the unchanged bytes later. The block writer is started only when the first chain value
    // appears.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const FieldDescriptor& d = *targets[i];
        char* slot = record + d.offset;
        lo = std::min<std::int64_t>(lo, d.offset);
        hi = std::max<std::int64_t>(hi, d.offset + d.slotSize);
        if (!format::IsChainType(d.type)) {
            PutSlot(d, slot, values[i].value);
            continue;
        }
        if (auto s = store.StartBlockWriter(writer); !s.ok()) {
            return s;
        }
        std::string_view bytes = values[i].value;
        if (d.type == FieldType::Memo) {
            bytes = bytes.substr(0, bytes.find('\0'));  // a memo is stored without its zero
        }
        // WriteChain receives the chain number the slot holds now, and the number it returns goes
        // back into the slot.
        auto first = writer->WriteChain(bytes, GetInt32(slot));
        if (!first.ok()) {
            return first.status;
        }
        PutInt32(slot, first.value);
    }
    return {};
}

}  // namespace

// Runs before the lock is taken: a bad field name or a chain field without a block file fails
// without locking. Each returned descriptor pairs with the value at the same index.
Result<std::vector<const FieldDescriptor*>> RecordFileEngine::ResolveForWrite(
    Store& store, std::span<const FieldValue> values) const {
    if (store.readOnly) {
        return Fail(Error::ReadOnly);
    }
    std::vector<const FieldDescriptor*> targets;
    targets.reserve(values.size());
    for (const auto& v : values) {
        auto f = Resolve(store, v.field);
        if (!f.ok()) {
            return f.status;
        }
        if (format::IsChainType(f.value->type) && !store.blocks) {
            return Fail(Error::Damaged, "no block file");
        }
        targets.push_back(f.value);
    }
    return targets;
}

// With no values, the new record is all zeros except its id.
Status RecordFileEngine::AddEmptyRecord() {
    return AppendRecord({});
}

Status RecordFileEngine::AppendRecord(std::span<const FieldValue> values) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto targets = ResolveForWrite(store, values);
    if (!targets.ok()) {
        return targets.status;
    }
    auto lock = Lock(store, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    // The count and the next id as read under the lock (and kept by our own changes).
    const auto count = std::int32_t(store.count);
    // A stored next id of 0 or less gives id 1. For example, with count 5 and next id 0, the
    // record goes at position 5 with id 1, and the header becomes count 6, next id 2.
    const std::int32_t nextId = std::max(store.nextId, 1);
    // INT32_MAX is refused so that count + 1 and nextId + 1 cannot overflow.
    if (count < 0 || count == INT32_MAX || nextId == INT32_MAX) {
        return Fail(Error::Damaged, "record count or next id out of range");
    }
    auto size = store.TableSize();
    if (!size.ok()) {
        return size.status;
    }
    // A table longer than its count is accepted, and the new record is written over whatever lies
    // at RecordOffset(count).
    if (size.value < store.RecordOffset(count)) {
        return Fail(Error::Damaged, "table file shorter than its record count");
    }
    std::string record(std::size_t(store.recordLength), '\0');
    PutInt32(record.data(), nextId);
    std::optional<BlockWriter> writer;
    std::int64_t lo = store.recordLength;
    std::int64_t hi = 0;
    if (auto s = FillSlots(store, record.data(), targets.value, values, writer, lo, hi); !s.ok()) {
        return s;
    }
    // The chains, the record and the header words are staged into one Commit, so a crash leaves
    // either all of them or none.
    Commit commit(store.ChangeFiles(true, true));
    if (writer) {
        writer->Stage(commit);
    }
    commit.Write(StoreFile::Table, store.RecordOffset(count), std::move(record));
    char header[8];
    PutInt32(header, count + 1);
    PutInt32(header + 4, nextId + 1);
    commit.Write(StoreFile::Table, format::kCountOffset, std::string(header, 8));
    if (auto s = commit.Run(); !s.ok()) {
        return s;
    }
    // The in-memory words change only after Run succeeds, so a failed change leaves them matching
    // the files.
    store.count = count + 1;
    store.nextId = nextId + 1;
    store.current = count;
    return {};
}

// Applies a batch of field writes and appends as one Commit. All fields are resolved before
// locking, and every stored position is checked under the lock before any record is read. The
// cursor ends on the record the last change named.
Status RecordFileEngine::ApplyRecordChanges(std::span<const RecordChange> changes) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    if (changes.empty()) {
        return {};
    }
    std::vector<std::vector<const FieldDescriptor*>> targets;
    targets.reserve(changes.size());
    for (const RecordChange& change : changes) {
        auto resolved = ResolveForWrite(store, change.values);
        if (!resolved.ok()) {
            return resolved.status;
        }
        targets.push_back(std::move(resolved.value));
    }
    auto lock = Lock(store, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    const auto count = std::int32_t(store.count);
    const std::int32_t nextId = std::max(store.nextId, 1);
    std::int64_t appended = 0;
    for (const RecordChange& change : changes) {
        if (change.position == RecordChange::kAppendRecord) {
            ++appended;
        } else if (auto s = CheckRecord(store, change.position); !s.ok()) {
            return s;
        }
    }
    // Both count and nextId grow by the number of appends, so the larger of the two bounds the
    // batch. For example, count 10 and next id 12 with 3 appends give count 13 and next id 15.
    if (count < 0 || appended > INT32_MAX - std::max(count, nextId)) {
        return Fail(Error::Damaged, "record count or next id out of range");
    }
    auto size = store.TableSize();
    if (!size.ok()) {
        return size.status;
    }
    if (size.value < store.RecordOffset(count)) {
        return Fail(Error::Damaged, "table file shorter than its record count");
    }
    // Every record as it will be, built in memory: the stored ones read once, the new ones
    // after them in order.
    struct Stored {
        std::string before;
        std::string after;
    };
    std::map<std::int64_t, Stored> stored;
    std::string added;
    std::optional<BlockWriter> writer;
    std::int64_t lastNamed = store.current;
    std::int32_t appendedSoFar = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const RecordChange& change = changes[i];
        char* record = nullptr;
        if (change.position == RecordChange::kAppendRecord) {
            added.append(std::size_t(store.recordLength), '\0');
            // The pointer is taken again after each append, because growing `added` may move its
            // buffer.
            record = added.data() + std::size_t(appendedSoFar) * std::size_t(store.recordLength);
            PutInt32(record, nextId + appendedSoFar);
            lastNamed = count + appendedSoFar;
            ++appendedSoFar;
        } else {
            // The first change to a position reads the record once; later changes to the same
            // position build on its `after` copy, so they add up.
            auto [at, fresh] = stored.try_emplace(change.position);
            if (fresh) {
                at->second.before.resize(std::size_t(store.recordLength));
                if (auto s = ReadRecordBytes(store, change.position, 0, at->second.before.data(),
                                             store.recordLength);
                    !s.ok()) {
                    return s;
                }
                at->second.after = at->second.before;
            }
            record = at->second.after.data();
            lastNamed = change.position;
        }
        std::int64_t lo = store.recordLength;
        std::int64_t hi = 0;
        if (auto s = FillSlots(store, record, targets[i], change.values, writer, lo, hi); !s.ok()) {
            return s;
        }
        // A later append may have moved the buffer: `record` is not kept past this change.
    }
    Commit commit(store.ChangeFiles(true, true));
    if (writer) {
        writer->Stage(commit);
    }
    // The map is ordered, so the stored records' writes are staged in order of position.
    for (const auto& [position, record] : stored) {
        // Only the bytes that change are written (and journalled).
        std::size_t lo = 0;
        std::size_t hi = record.after.size();
        // The written span is trimmed from both ends to the bytes that differ. For example, if
        // only bytes 8..11 of a 64-byte record change, 4 bytes are written.
        while (lo < hi && record.after[lo] == record.before[lo]) {
            ++lo;
        }
        while (hi > lo && record.after[hi - 1] == record.before[hi - 1]) {
            --hi;
        }
        if (hi > lo) {
            commit.Write(StoreFile::Table, store.RecordOffset(position) + std::int64_t(lo),
                         record.after.substr(lo, hi - lo));
        }
    }
    if (appended > 0) {
        // All appended records go in one write at the old end, followed by the new header words.
        commit.Write(StoreFile::Table, store.RecordOffset(count), std::move(added));
        char header[8];
        PutInt32(header, count + std::int32_t(appended));
        PutInt32(header + 4, nextId + std::int32_t(appended));
        commit.Write(StoreFile::Table, format::kCountOffset, std::string(header, 8));
    }
    if (auto s = commit.Run(); !s.ok()) {
        return s;
    }
    store.count = count + appended;
    store.nextId = nextId + std::int32_t(appended);
    store.current = lastNamed;
    return {};
}

// Reads one field of the current record under the shared lock. A chain field's slot holds the
// number of its first block, and a memo is converted with text::TextOf after its chain is read.
Result<std::string> RecordFileEngine::ReadField(FieldRef field) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto f = Resolve(store, field);
    if (!f.ok()) {
        return f.status;
    }
    const FieldDescriptor& d = *f.value;
    auto lock = LockCurrentRecord(store, LockMode::Shared);
    if (!lock.ok()) {
        return lock.status;
    }
    std::string slot(std::size_t(d.slotSize), '\0');
    if (auto s = ReadRecordBytes(store, store.current, d.offset, slot.data(), d.slotSize);
        !s.ok()) {
        return s;
    }
    if (!format::IsChainType(d.type)) {
        return SlotValue(d, slot.data());
    }
    const std::int32_t first = GetInt32(slot.data());
    // A chain number of 0 means the field holds no chain, which reads as empty without touching
    // the block file.
    if (first == 0) {
        return std::string();
    }
    if (!store.blocks) {
        return Fail(Error::Damaged, "no block file");
    }
    auto value = store.blocks->ReadChain(first);
    if (value.ok() && d.type == FieldType::Memo) {
        value.value = text::TextOf(value.value);
    }
    return value;
}

// Returns the record's first four bytes. MarkDeleted stores a deleted record's id negated, so a
// negative value comes back as it is.
Result<std::int32_t> RecordFileEngine::RecordId() {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto lock = LockCurrentRecord(store, LockMode::Shared);
    if (!lock.ok()) {
        return lock.status;
    }
    char id[4];
    if (auto s = ReadRecordBytes(store, store.current, 0, id, 4); !s.ok()) {
        return s;
    }
    return GetInt32(id);
}

Status RecordFileEngine::WriteField(FieldRef field, std::string_view value) {
    const FieldValue one{field, value};
    return WriteFields({&one, 1});
}

// Writes fields of the current record under the exclusive lock. It stages any chain blocks, plus
// only the changed span of the record, into one Commit.
Status RecordFileEngine::WriteFields(std::span<const FieldValue> values) {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto targets = ResolveForWrite(store, values);
    if (!targets.ok()) {
        return targets.status;
    }
    auto lock = LockCurrentRecord(store, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    std::string record(std::size_t(store.recordLength), '\0');
    if (auto s = ReadRecordBytes(store, store.current, 0, record.data(), store.recordLength);
        !s.ok()) {
        return s;
    }
    const std::string before = record;
    std::optional<BlockWriter> writer;
    std::int64_t lo = store.recordLength;
    std::int64_t hi = 0;
    if (auto s = FillSlots(store, record.data(), targets.value, values, writer, lo, hi); !s.ok()) {
        return s;
    }
    // Only the bytes that change are written (and journalled): a trace rewritten in place
    // often leaves the record as it was.
    while (lo < hi && record[std::size_t(lo)] == before[std::size_t(lo)]) {
        ++lo;
    }
    while (hi > lo && record[std::size_t(hi - 1)] == before[std::size_t(hi - 1)]) {
        --hi;
    }
    Commit commit(store.ChangeFiles(true, true));
    if (writer) {
        writer->Stage(commit);
    }
    // When the record's bytes did not change, only the staged chains (if any) are written.
    if (hi > lo) {
        commit.Write(StoreFile::Table, store.RecordOffset(store.current) + lo,
                     record.substr(std::size_t(lo), std::size_t(hi - lo)));
    }
    return commit.Run();
}

// Marks the current record deleted by negating its id in place. For example, id 7 becomes -7.
Status RecordFileEngine::MarkDeleted() {
    auto current = Current();
    if (!current.ok()) {
        return current.status;
    }
    Store& store = *current.value;
    auto lock = LockCurrentRecord(store, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    char id[4];
    if (auto s = ReadRecordBytes(store, store.current, 0, id, 4); !s.ok()) {
        return s;
    }
    // An id of 0 or below is left as it is: the record counts as already marked, and nothing is
    // written.
    if (GetInt32(id) <= 0) {
        return {};
    }
    PutInt32(id, -GetInt32(id));
    Commit commit(store.ChangeFiles(true, true));
    commit.Write(StoreFile::Table, store.RecordOffset(store.current), std::string(id, 4));
    return commit.Run();
}

}  // namespace tamsel::history
