// Store list, opening with its checks and repair, and positioning.
#include "core/history/recordfile/RecordFileEngine.h"

#include <cstring>
#include <system_error>

#include "core/history/recordfile/RecordFileStore.h"
#include "core/history/recordfile/SyncWorker.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

using format::GetInt32;

namespace {

// Maps a layout fault to Error::Damaged; a wrong magic and a newer version get their own errors in
// ReadLayout.
Status Damage(const std::string& what) {
    return Fail(Error::Damaged, what);
}

// Checks the header and descriptors (the caller holds the whole-file lock); fills `store`.
Status ReadLayout(RecordFileEngine::Store& store, std::int64_t size, FileMapping& mapping);

}  // namespace

namespace {

// An absolute name without "." or ".." parts and without doubled slashes is its own normal
// form; most names the program passes are such, and skip the path arithmetic.
bool IsPlainAbsolute(std::string_view name) {
    // Splits on each '/': "/a/b" yields "a", then "b" and passes; "/a/./b" yields "." and fails. A
    // trailing slash yields an empty last part, which passes here, so callers test for it
    // separately.
    if (name.empty() || name.front() != '/' || name.find("//") != std::string_view::npos) {
        return false;
    }
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const std::size_t next = name.find('/', at + 1);
        const auto part =
            name.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        if (part == "." || part == "..") {
            return false;
        }
        at = next;
    }
    return true;
}

}  // namespace

// Adds ".edb" when the name has no extension. Plain absolute names are returned unchanged apart
// from that. Others are made absolute against the current directory and normalized; if that fails,
// the name as given is normalized instead.
std::filesystem::path ResolveStorePath(std::string_view name) {
    std::filesystem::path path{std::string(name)};
    if (IsPlainAbsolute(name) && !name.ends_with("/")) {
        if (!path.has_extension()) {
            path += ".edb";
        }
        return path;
    }
    if (!path.has_extension()) {
        path += ".edb";
    }
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec);
    return (ec ? path : full).lexically_normal();
}

// The SyncWorker exists only under Full durability; every store borrows it through Store::syncs.
RecordFileEngine::RecordFileEngine(Options options)
    : options_(options),
      syncs_(options.durability == Durability::Full ? std::make_unique<SyncWorker>() : nullptr) {}

RecordFileEngine::~RecordFileEngine() {
    CloseAllStores();
}

// Opens the table, takes an exclusive lock, or a shared one when read-only, and reads the layout.
// It opens the block file only when a chain-type field needs it, repairs when allowed, then keeps,
// downgrades or releases the lock as options.lock asks. On any early return the half-built store
// is discarded and the current store is unchanged.
Status RecordFileEngine::OpenStore(std::string_view name, const OpenOptions& options) {
    const auto path = ResolveStorePath(name);
    // Duplicates are found by the resolved path, so "a" and "./a.edb" are the same store.
    if (std::any_of(stores_.begin(), stores_.end(),
                    [&](const auto& s) { return s->path == path; })) {
        return Fail(Error::AlreadyOpen, path.string());
    }
    auto store = std::make_unique<Store>();
    store->path = path;
    store->name = std::string(name);
    store->alias = options.alias;
    store->readOnly = options.readOnly;
    store->location =
        StoreLocationOf(path, options_.lockWait, options_.durability, options_.faults);
    store->location.setAside = options_.onSetAside ? &options_.onSetAside : nullptr;
    const auto& blockPath = store->location.blocks;
    store->syncs = syncs_.get();
    // A read-only open cannot hold the exclusive lock.
    if (options.readOnly && options.lock == LockMode::Exclusive) {
        return Fail(Error::ReadOnly);
    }
    auto table = File::Open(path, !options.readOnly, options_.faults);
    if (!table.ok()) {
        return table.status;
    }
    store->table = std::move(table.value);
    // A writable open holds the exclusive lock while it checks and mends the files; taking
    // the lock rolls back what a crash left unfinished.
    auto lock = StoreLock::Acquire(store->table, store->location,
                                   options.readOnly ? LockMode::Shared : LockMode::Exclusive,
                                   &store->keptJournal);
    if (!lock.ok()) {
        return lock.status;
    }
    store->held.emplace(std::move(lock.value));
    // Size and identity come from the stat the lock took, so the layout is read against the file
    // as locked.
    const Result<FileStat> stat(store->held->tableStat());  // as the lock found it
    store->tableIdentity = stat.value.identity;
    store->tableSize = stat.value.size;
    if (auto s = ReadLayout(*store, stat.value.size, MappingOf(store->tableIdentity)); !s.ok()) {
        return s;
    }
    const bool needsBlocks =
        std::any_of(store->fields.begin(), store->fields.end(),
                    [](const FieldDescriptor& f) { return format::IsChainType(f.type); });
    std::int64_t blockBytes = 0;
    std::int32_t blockTotal = 0;
    FileIdentity blockIdentity;
    if (needsBlocks) {
        auto blocks = BlockFile::Open(blockPath, store->readOnly, store->version, options_.faults);
        if (!blocks.ok()) {
            return blocks.status;
        }
        store->blocks.emplace(std::move(blocks.value));
        blockBytes = store->blocks->openedSize();
        store->blockSize = blockBytes;
        blockTotal = store->blocks->openedHeader().total;
        store->blockHeader = store->blocks->openedHeader();
        blockIdentity = store->blocks->identity();
    }
    // Whole records present after the descriptors; read-only opens refuse a count larger than
    // this, since only repair can mend it.
    const std::int64_t whole = (stat.value.size - store->recordStart) / store->recordLength;
    if (store->readOnly) {
        if (store->count > whole) {
            return Fail(Error::ReadOnly,
                        "record count exceeds the records present; repair "
                        "needs write access");
        }
    } else if (options.repair) {
        const std::pair pair{store->tableIdentity, blockIdentity};
        // What the lengths show is looked at on every open, everything else once.
        const bool lengthsWrong =
            stat.value.size != store->RecordOffset(store->count) ||
            (needsBlocks && blockBytes != std::int64_t(blockTotal) * format::kBlockSize);
        if (lengthsWrong || !verified_.contains(pair)) {
            if (auto repaired = Repair(*store, RepairMode::AtOpen); !repaired.ok()) {
                return repaired.status;
            }
            verified_.insert(pair);
        }
    }
    store->current = 0;
    // No lock option releases the lock after opening; Shared downgrades it; Exclusive keeps the
    // lock taken above.
    if (!options.lock) {
        store->ReleaseLock();
    } else if (*options.lock == LockMode::Shared) {
        if (auto s = store->held->Downgrade(); !s.ok()) {
            return s;
        }
    }
    stores_.push_back(std::move(store));
    current_ = stores_.back().get();
    Store& opened = *current_;
    // Mappings are attached only once the store is in stores_, so MappingOf's trimming sees it as
    // in use.
    if (opened.blocks) {
        opened.blocks->UseMapping(&MappingOf(opened.blocks->identity()));
    }
    opened.tableView = &MappingOf(opened.tableIdentity);
    return {};
}

// Checked before each operation on a kept store. The cheap name match skips path resolution;
// otherwise the result matches by resolved path, like OpenStore.
bool RecordFileEngine::IsStoreOpen(std::string_view name) const {
    if (stores_.empty()) {
        return false;
    }
    // The name a store was opened by, when it is its own normal form, names that store: asked
    // before every operation of a kept store, it need not be resolved again.
    if (IsPlainAbsolute(name) && std::any_of(stores_.begin(), stores_.end(),
                                             [&](const auto& s) { return s->name == name; })) {
        return true;
    }
    const auto path = ResolveStorePath(name);
    return std::any_of(stores_.begin(), stores_.end(),
                       [&](const auto& s) { return s->path == path; });
}

namespace {

// Matches the opening name exactly, the alias, opening name or path string ignoring case, or the
// resolved path of `name`. The first store in list order that matches wins.
bool Names(const RecordFileEngine::Store& store, std::string_view name) {
    using text::EqualsIgnoreCase;
    return store.name == name || (!store.alias.empty() && EqualsIgnoreCase(store.alias, name)) ||
           EqualsIgnoreCase(store.name, name) || EqualsIgnoreCase(store.path.string(), name) ||
           store.path == ResolveStorePath(name);
}

}  // namespace

Status RecordFileEngine::SelectStore(std::string_view name) {
    for (auto& s : stores_) {
        if (Names(*s, name)) {
            current_ = s.get();
            return {};
        }
    }
    return Fail(Error::NotOpen, std::string(name));
}

Status RecordFileEngine::CloseStore(std::string_view name) {
    auto it = std::find_if(stores_.begin(), stores_.end(), [&](const auto& s) {
        // An empty name means the current store; with none current, nothing matches and NotOpen is
        // returned.
        return name.empty() ? s.get() == current_ : Names(*s, name);
    });
    if (it == stores_.end()) {
        return Fail(Error::NotOpen, std::string(name));
    }
    if (it->get() == current_) {
        current_ = nullptr;
    }
    stores_.erase(it);
    return {};
}

void RecordFileEngine::CloseAllStores() {
    current_ = nullptr;
    stores_.clear();
    mappings_.clear();
}

// Each FileMapping lives in its own allocation, so the reference returned stays valid while other
// entries are added. Trimming runs only when a new entry makes the map hold more than 8. It never
// drops the entry just made or one whose identity a store's table or block file still has.
FileMapping& RecordFileEngine::MappingOf(const FileIdentity& file) {
    auto& slot = mappings_[file];
    if (!slot) {
        // Files replaced meanwhile (a reset renames new files into place) leave mappings no
        // store uses; drop those before keeping more than a few.
        if (mappings_.size() > 8) {
            std::erase_if(mappings_, [&](const auto& entry) {
                return entry.first != file &&
                       std::none_of(stores_.begin(), stores_.end(), [&](const auto& s) {
                           return s->tableIdentity == entry.first ||
                                  (s->blocks && s->blocks->identity() == entry.first);
                       });
            });
        }
        slot = std::make_unique<FileMapping>();
    }
    return *slot;
}

Result<RecordFileEngine::Store*> RecordFileEngine::Current() const {
    if (current_ == nullptr) {
        return Fail(Error::NotOpen, "no store is open");
    }
    return current_;
}

Result<std::vector<FieldDescriptor>> RecordFileEngine::Fields() const {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    return store.value->fields;
}

// A number is 1-based, so 1 is fields[0]; a name is matched ignoring case, and the first match
// wins.
Result<const FieldDescriptor*> RecordFileEngine::Resolve(const Store& store, FieldRef field) const {
    if (const int* number = std::get_if<int>(&field.get())) {
        if (*number < 1 || std::size_t(*number) > store.fields.size()) {
            return Fail(Error::NoSuchField, "field " + std::to_string(*number));
        }
        return &store.fields[std::size_t(*number - 1)];
    }
    const auto name = std::get<std::string_view>(field.get());
    for (const auto& f : store.fields) {
        if (text::EqualsIgnoreCase(f.name, name)) {
            return &f;
        }
    }
    return Fail(Error::NoSuchField, std::string(name));
}

Result<std::int32_t> RecordFileEngine::RecordCount() {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    // The count is read while a shared lock is held.
    auto lock = Lock(*store.value, LockMode::Shared);
    if (!lock.ok()) {
        return lock.status;
    }
    return std::int32_t(store.value->count);
}

Status RecordFileEngine::GoFirst() {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    store.value->current = 0;
    return {};
}

Status RecordFileEngine::GoLast() {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    // With no records the position is 0, the same as GoFirst.
    store.value->current = std::max<std::int64_t>(store.value->count - 1, 0);
    return {};
}

Status RecordFileEngine::GoTo(std::int64_t oneBased) {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    Store& s = *store.value;
    // Clamps to [0, count-1], and to 0 when empty. GoTo(0) and GoTo(-5) go to the first record;
    // GoTo(99) with 10 records goes to index 9.
    s.current = std::max<std::int64_t>(std::min<std::int64_t>(oneBased - 1, s.count - 1), 0);
    return {};
}

// Moving forward can stop at count, one past the last record. Moving back can stop at -1, before
// the first. A further move in the same direction from there fails with NoCurrentRecord.
Status RecordFileEngine::Skip(std::int64_t n) {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    Store& s = *store.value;
    if (n > 0) {
        if (s.count == 0 || s.current >= s.count) {
            return Fail(Error::NoCurrentRecord, "at the end");
        }
        s.current = std::min(s.count, s.current + n);
    } else if (n < 0) {
        if (s.count == 0 || s.current < 0) {
            return Fail(Error::NoCurrentRecord, "at the beginning");
        }
        s.current = std::max<std::int64_t>(-1, s.current + n);
    }
    return {};
}

Result<std::int64_t> RecordFileEngine::Position() const {
    auto store = Current();
    if (!store.ok()) {
        return store.status;
    }
    return store.value->current;
}

namespace {

// Validates the header and parses the descriptors into store.fields. It keeps the raw header and
// descriptor bytes in store.layout. Unlike the checker, it does not test slot overlap or the id
// area.
Status ReadLayout(RecordFileEngine::Store& store, std::int64_t size, FileMapping& mapping) {
    // The header and, for tables of up to 12 fields, every descriptor, through the mapping
    // the engine keeps for the file: an open after the first reads them with no system call.
    auto first = mapping.View(store.table, size, 0, std::min<std::int64_t>(size, 1024));
    if (!first.ok()) {
        return first.status;
    }
    // Copies the mapped bytes, at most 1024, so the header can be extended below. A zero-length
    // file leaves head empty and is reported as not our file.
    std::string head(first.value, std::size_t(std::min<std::int64_t>(size, 1024)));
    const char* header = head.data();
    if (head.size() < 4 || std::memcmp(header, format::kTableMagic.data(), 4) != 0) {
        return Fail(Error::NotOurFile, "table file magic is not WEDB");
    }
    if (head.size() < std::size_t(format::kDescriptorsOffset)) {
        return Damage("table header cut short");
    }
    store.version = std::uint32_t(GetInt32(header + format::kVersionOffset));
    if (store.version > format::kVersion) {
        return Fail(Error::UnsupportedVersion, "format version " + std::to_string(store.version));
    }
    store.recordLength = GetInt32(header + format::kRecordLengthOffset);
    store.count = GetInt32(header + format::kCountOffset);
    const std::int32_t nextId = GetInt32(header + format::kNextIdOffset);
    const std::int64_t fieldCount = GetInt32(header + format::kFieldCountOffset);
    if (store.recordLength < 4 || store.recordLength > format::kMaxRecordLength) {
        return Damage("record length " + std::to_string(store.recordLength));
    }
    if (store.count < 0) {
        return Damage("record count " + std::to_string(store.count));
    }
    if (nextId <= 0) {
        return Damage("next id " + std::to_string(nextId));
    }
    store.nextId = nextId;
    if (fieldCount < 0 || format::RecordStart(fieldCount) > size) {
        return Damage("field count " + std::to_string(fieldCount) + " exceeds the file");
    }
    store.recordStart = format::RecordStart(fieldCount);
    // When the descriptors run past the first 1024 bytes, the rest is read directly into the grown
    // buffer after the bytes already copied. The bound check above guarantees recordStart fits in
    // the file.
    if (store.recordStart > std::int64_t(head.size())) {
        const auto have = std::int64_t(head.size());
        head.resize(std::size_t(store.recordStart));
        if (auto s = store.table.ReadAt(head.data() + have, store.recordStart - have, have);
            !s.ok()) {
            return s;
        }
    }
    store.layout.assign(head.data(), std::size_t(store.recordStart));
    const char* descriptors = head.data() + format::kDescriptorsOffset;
    store.fields.clear();
    for (std::int64_t i = 0; i < fieldCount; ++i) {
        const char* d = descriptors + format::kDescriptorSize * i;
        const auto where = "field " + std::to_string(i + 1) + ": ";
        const void* zero = std::memchr(d, 0, format::kNameMaxLength + 1);
        if (zero == nullptr) {
            return Damage(where + "name not terminated");
        }
        FieldDescriptor f;
        f.name.assign(d, std::size_t(static_cast<const char*>(zero) - d));
        const std::int32_t type = GetInt32(d + format::kTypeOffset);
        if (!format::IsKnownType(type)) {
            return Damage(where + "type " + std::to_string(type));
        }
        f.type = format::FieldType(type);
        f.offset = GetInt32(d + format::kSlotOffsetOffset);
        f.width = GetInt32(d + format::kWidthOffset);
        if (f.type == format::FieldType::FixedText && f.width <= 0) {
            return Damage(where + "width " + std::to_string(f.width));
        }
        f.slotSize = format::SlotSize(f.type, f.width);
        if (f.offset < 0 || f.offset + f.slotSize > store.recordLength) {
            return Damage(where + "slot outside the record");
        }
        store.fields.push_back(std::move(f));
    }
    return {};
}

}  // namespace

}  // namespace tamsel::history
