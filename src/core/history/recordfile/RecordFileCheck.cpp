/*
 * Checks a record table and its block file, both given as raw bytes, and writes nothing. The
 * Checker runs in stages: header and descriptors, then each record's id and chain slots, then the
 * block header, every chain, the free list and block coverage. A later stage runs only when the
 * stages before it passed. Each fault is kept either as damage, which stops the check at once, or
 * as the first repairable fault, after which checking goes on. Run turns this state into a
 * CheckReport. CheckRecordFilesAt reads the two files from disk and names the one that could not
 * be read.
 */
#include "core/history/recordfile/RecordFileCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/RecordFileRules.h"

namespace tamsel::history {

using format::GetInt32;
using format::kBlockSize;

namespace {

// Single use: construct, then call Run once. The string_views must outlive it, and the block-file
// stages run only when some field is a chain type.
class Checker {
  public:
    Checker(std::string_view table, std::string_view blocks, std::string tableName,
            std::string blockName)
        : table_(table),
          blocks_(blocks),
          tableName_(std::move(tableName)),
          blockName_(std::move(blockName)) {}

    CheckReport Run() {
        // When no field is a chain type the block file is never looked at, so an empty or missing
        // block file passes.
        if (CheckTable() && !chainSlots_.empty() && CheckBlockHeader() && CheckChains()) {
            CheckFreeList();
            CheckCoverage();
        }
        CheckReport report;
        // Damage outranks repairable faults: with both found the report is neither ok nor
        // repairable and carries the damage text; with only repairable faults it carries the first
        // of them.
        report.ok = damage_.empty() && repairable_.empty();
        report.repairable = damage_.empty() && !repairable_.empty();
        report.damage = damage_.empty() ? repairable_ : damage_;
        report.records = count_;
        report.blocks = total_;
        report.freeBlocks = freeCount_;
        return report;
    }

  private:
    // A fault that ends the check.
    bool Damage(std::string what) {
        // Returns false so a stage can end with `return Damage(...)`, and the && chain in Run then
        // skips every later stage.
        damage_ = std::move(what);
        return false;
    }
    // A fault the repair mends; the check goes on.
    void Repairable(std::string what) {
        // Only the first repairable fault is kept; later ones are checked but not reported.
        if (repairable_.empty()) {
            repairable_ = std::move(what);
        }
    }
    std::string T() const { return tableName_ + ": "; }
    std::string B() const { return blockName_ + ": "; }
    // Reads the int32 at byte `at` of the table; callers only pass offsets inside the header,
    // descriptors or a present record.
    std::int32_t Table(std::int64_t at) const { return GetInt32(table_.data() + at); }
    // Start of block n; callers keep n in [1, limit_).
    const char* Block(std::int64_t n) const { return blocks_.data() + n * kBlockSize; }

    // Validates the header fields, then the descriptors (which fill chainSlots_), then walks the
    // present records and queues one Chain per record and chain slot for CheckChains.
    bool CheckTable() {
        if (table_.size() < 4 || table_.substr(0, 4) != format::kTableMagic) {
            return Damage(T() + "not a record table (magic is not WEDB)");
        }
        if (table_.size() < std::size_t(format::kDescriptorsOffset)) {
            return Damage(T() + "header cut short");
        }
        version_ = std::uint32_t(Table(format::kVersionOffset));
        if (version_ > format::kVersion) {
            return Damage(T() + "format version " + std::to_string(version_) + " is newer");
        }
        length_ = Table(format::kRecordLengthOffset);
        count_ = Table(format::kCountOffset);
        const std::int64_t nextId = Table(format::kNextIdOffset);
        const std::int64_t fields = Table(format::kFieldCountOffset);
        if (length_ < 4 || length_ > format::kMaxRecordLength) {
            return Damage(T() + "record length " + std::to_string(length_));
        }
        if (count_ < 0) {
            return Damage(T() + "record count " + std::to_string(count_));
        }
        if (nextId < 1) {
            return Damage(T() + "next id " + std::to_string(nextId));
        }
        if (fields < 0 || format::RecordStart(fields) > std::int64_t(table_.size())) {
            return Damage(T() + "field count " + std::to_string(fields) + " exceeds the file");
        }
        if (!CheckDescriptors(fields)) {
            return false;
        }
        start_ = format::RecordStart(fields);
        // Whole records after the descriptors: with length 16 and 40 bytes past start_, present is
        // 2. A count of 3 is then a repairable short count; a count of 2 leaves 8 stray bytes,
        // also repairable.
        const std::int64_t present = (std::int64_t(table_.size()) - start_) / length_;
        const std::int64_t n = std::min(count_, present);
        if (count_ > present) {
            Repairable(T() + "record count " + std::to_string(count_) + " but only " +
                       std::to_string(present) + " records present");
        } else if (std::int64_t(table_.size()) != start_ + count_ * length_) {
            Repairable(T() +
                       std::to_string(std::int64_t(table_.size()) - start_ - count_ * length_) +
                       " bytes after the last record");
        }
        // Ids: a copy of an earlier record is dropped by the repair, a repeated or zero id
        // renumbered, the next id raised above them all.
        rules::RecordIds ids(table_, start_, length_);
        // Loops to n = min(count, present), so no read goes past the file even when the count is
        // too high.
        for (std::int64_t r = 0; r < n; ++r) {
            const std::int64_t at = start_ + r * length_;
            const std::string where = T() + "record " + std::to_string(r + 1) + ": ";
            const auto look = ids.Take(r);
            const std::int64_t id = look.id;
            if (look.verdict == rules::RecordIds::Verdict::Copy) {
                Repairable(where + "a copy of record " + std::to_string(look.earlier + 1));
                // A copy is dropped by the repair, so its chains are not queued; its blocks are
                // left for the coverage check.
                continue;
            }
            if (look.verdict == rules::RecordIds::Verdict::Renumber) {
                Repairable(where + "id " + std::to_string(id) +
                           (id == 0 || id == INT32_MIN ? " is no id" : " used twice"));
            } else if ((id < 0 ? -id : id) >= nextId) {
                Repairable(where + "id " + std::to_string(id) + " (next id " +
                           std::to_string(nextId) + ")");
            }
            for (const auto& slot : chainSlots_) {
                // Stores a pointer into chainSlots_. It stays valid because CheckDescriptors has
                // finished filling that vector before this loop runs.
                chains_.push_back({r, &slot, Table(at + slot.offset)});
            }
        }
        if (ids.RunOut(nextId)) {
            return Damage(T() + "record ids have run out");
        }
        return true;
    }

    // Reads each descriptor and rejects an unterminated name, an unknown type, a non-positive
    // FixedText width, or a slot that lies outside the record or reaches into the 4-byte id. It
    // then checks pairwise overlap and records the chain-type slots.
    bool CheckDescriptors(std::int64_t fields) {
        struct Extent {
            std::int64_t offset, end, field;
        };
        std::vector<Extent> extents;
        for (std::int64_t i = 0; i < fields; ++i) {
            const char* d =
                table_.data() + format::kDescriptorsOffset + format::kDescriptorSize * i;
            const std::string where = T() + "field " + std::to_string(i + 1) + ": ";
            // The name must hold a zero byte within its first kNameMaxLength + 1 bytes.
            const void* zero = std::memchr(d, 0, format::kNameMaxLength + 1);
            const std::int32_t type = GetInt32(d + format::kTypeOffset);
            const std::int64_t offset = GetInt32(d + format::kSlotOffsetOffset);
            const std::int64_t width = GetInt32(d + format::kWidthOffset);
            if (zero == nullptr) {
                return Damage(where + "name not terminated");
            }
            if (!format::IsKnownType(type)) {
                return Damage(where + "type " + std::to_string(type));
            }
            const auto t = format::FieldType(type);
            if (t == format::FieldType::FixedText && width <= 0) {
                return Damage(where + "width " + std::to_string(width));
            }
            const std::int64_t end = offset + format::SlotSize(t, width);
            if (offset < 0 || end > length_) {
                return Damage(where + "slot outside the record");
            }
            if (offset < 4) {
                return Damage(where + "slot overlaps the record id");
            }
            extents.push_back({offset, end, i + 1});
            if (format::IsChainType(t)) {
                chainSlots_.push_back({i + 1, offset});
            }
        }
        // Slots share no byte with each other.
        std::sort(extents.begin(), extents.end(),
                  [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
        // After sorting by offset, checking only neighbours is enough: any overlap shows up
        // between some adjacent pair. Example: slots [4,8) of field 1 and [6,10) of field 2 fail
        // because 6 < 8.
        for (std::size_t i = 1; i < extents.size(); ++i) {
            if (extents[i].offset < extents[i - 1].end) {
                return Damage(T() + "field " + std::to_string(extents[i].field) +
                              ": slot overlaps field " + std::to_string(extents[i - 1].field));
            }
        }
        return true;
    }

    // Needs version_ from CheckTable. It sets total_, freeCount_, freeHead_ and limit_ and sizes
    // the per-block tables that the later stages share.
    bool CheckBlockHeader() {
        if (blocks_.size() < 4 || blocks_.substr(0, 4) != format::kBlockMagic) {
            return Damage(B() + "not a block file (magic is not WEDT)");
        }
        if (blocks_.size() < std::size_t(format::kBlockHeaderSize)) {
            return Damage(B() + "header cut short");
        }
        const auto b = [&](std::int64_t at) { return GetInt32(blocks_.data() + at); };
        // The block file must carry exactly the table's version, not merely one that is not newer.
        if (std::uint32_t(b(format::kVersionOffset)) != version_) {
            return Damage(B() + "version differs from " + tableName_);
        }
        total_ = b(format::kTotalOffset);
        freeCount_ = b(format::kFreeCountOffset);
        freeHead_ = b(format::kFreeHeadOffset);
        if (total_ <= 0) {
            return Damage(B() + "total " + std::to_string(total_));
        }
        // Block 0 is the header, so at most total - 1 blocks can be free.
        if (freeCount_ < 0 || freeCount_ >= total_) {
            return Damage(B() + "free count " + std::to_string(freeCount_));
        }
        if (freeHead_ < 0 || freeHead_ >= total_) {
            return Damage(B() + "free-list head " + std::to_string(freeHead_));
        }
        if (blocks_.size() < std::size_t(kBlockSize)) {
            return Damage(B() + "header block cut short");
        }
        if (blocks_.size() % kBlockSize != 0) {
            Repairable(B() + "length " + std::to_string(blocks_.size()) +
                       " is no whole number of blocks");
        }
        // Bounds checks and the per-block tables use limit_, the blocks actually present, not the
        // header's total. A file of 3.5 blocks gives limit_ 3 and raises both repairable faults,
        // of which only the first is kept.
        limit_ = std::int64_t(blocks_.size()) / kBlockSize;
        if (limit_ != total_) {
            Repairable(B() + "total " + std::to_string(total_) + " but the file holds " +
                       std::to_string(limit_) + " blocks");
        }
        owner_.assign(std::size_t(limit_), 0);
        stamp_.assign(std::size_t(limit_), 0);
        return true;
    }

    // Walks each queued chain from its first block. Block 0 ends a chain. Bad bounds, a loop or an
    // impossible used count is damage; a shared block, a wrong back link, a short middle block or
    // non-zero padding is repairable.
    bool CheckChains() {
        std::uint32_t chainNumber = 0;
        for (const auto& chain : chains_) {
            ++chainNumber;
            std::int64_t prev = 0;
            for (std::int64_t n = chain.first; n != 0;) {
                const std::string at = B() + "block " + std::to_string(n) + " (record " +
                                       std::to_string(chain.record + 1) + ", field " +
                                       std::to_string(chain.slot->field) + "): ";
                if (n < 1 || n >= limit_) {
                    return Damage(at + "lies beyond the total " + std::to_string(limit_));
                }
                // Each chain stamps its blocks with its own number, counted from 1, so a revisit
                // within the same chain is found without clearing stamp_. The initial 0 never
                // matches.
                if (stamp_[std::size_t(n)] == chainNumber) {
                    return Damage(at + "the chain loops");
                }
                stamp_[std::size_t(n)] = chainNumber;
                const auto links = format::GetLinks(Block(n));
                if (links.used < 1 || links.used > format::kBlockData) {
                    return Damage(at + "used count " + std::to_string(links.used));
                }
                // A block already claimed by an earlier chain stays owned by that chain, and the
                // walk goes on through it.
                if (owner_[std::size_t(n)] != 0) {
                    Repairable(at + "already belongs to another value");
                } else {
                    owner_[std::size_t(n)] = 1;
                }
                if (links.prev != prev) {
                    Repairable(at + "previous block " + std::to_string(links.prev) + ", expected " +
                               std::to_string(prev));
                }
                // Every block but the last of a chain must be full.
                if (links.next != 0 && links.used != format::kBlockData) {
                    Repairable(at + "used count " + std::to_string(links.used));
                }
                if (!rules::DataIsZeroAfter(Block(n), links.used)) {
                    Repairable(at + "bytes after the used ones are not zero");
                }
                prev = n;
                n = links.next;
            }
        }
        return true;
    }

    // Marks free blocks with owner 2. The first fault ends the walk and skips the count
    // comparison. A block met a second time, whether in a value or already on the list, is how a
    // loop shows.
    void CheckFreeList() {
        std::int64_t seen = 0;
        std::int64_t prev = 0;
        for (std::int64_t n = freeHead_; n != 0;) {
            const std::string at = B() + "free block " + std::to_string(n) + ": ";
            if (n < 1 || n >= limit_) {
                return Repairable(at + "lies beyond the total " + std::to_string(limit_));
            }
            if (owner_[std::size_t(n)] != 0) {
                return Repairable(at + "also belongs to a value, or the free list loops");
            }
            owner_[std::size_t(n)] = 2;
            const auto links = format::GetLinks(Block(n));
            if (links.used != 0 || !rules::DataIsZeroAfter(Block(n), 0)) {
                return Repairable(at + "is not empty");
            }
            // prev is 0 only at the head, so the head's own back link is never compared.
            if (prev != 0 && links.prev != prev) {  // the head's previous field is not used
                return Repairable(at + "previous block " + std::to_string(links.prev) +
                                  ", expected " + std::to_string(prev));
            }
            ++seen;
            prev = n;
            n = links.next;
        }
        if (seen != freeCount_) {
            Repairable(B() + "free count " + std::to_string(freeCount_) + " but " +
                       std::to_string(seen) + " blocks on the free list");
        }
    }

    // Reports only the first block that is neither in a value nor free. When the free-list walk
    // stopped early, unvisited free blocks may look orphaned, but the free-list fault was recorded
    // first and wins.
    void CheckCoverage() {
        for (std::int64_t n = 1; n < limit_; ++n) {
            if (owner_[std::size_t(n)] == 0) {
                return Repairable(B() + "block " + std::to_string(n) +
                                  " belongs to no value and is not free");
            }
        }
    }

    struct Slot {
        std::int64_t field;  // 1-based
        std::int64_t offset;
    };
    struct Chain {
        std::int64_t record;
        const Slot* slot;
        std::int64_t first;
    };

    std::string_view table_;
    std::string_view blocks_;
    std::string tableName_;
    std::string blockName_;
    std::string damage_;
    std::string repairable_;
    std::uint32_t version_ = 0;
    std::int64_t length_ = 0;
    std::int64_t start_ = 0;
    std::int64_t count_ = 0;
    std::int64_t total_ = 0;
    std::int64_t limit_ = 0;  // whole blocks in the file
    std::int64_t freeCount_ = 0;
    std::int64_t freeHead_ = 0;
    std::vector<Slot> chainSlots_;
    std::vector<Chain> chains_;
    std::vector<std::uint8_t> owner_;  // 0 unseen, 1 in a value, 2 free
    std::vector<std::uint32_t> stamp_;
};

// found is false when the file cannot be opened. The content is then empty, so checking goes on
// against zero bytes.
std::string ReadAll(const std::filesystem::path& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

CheckReport CheckRecordFiles(std::string_view table, std::string_view blocks) {
    // Uses fixed file names only to prefix the fault texts.
    return Checker(table, blocks, "Date.edb", "Date.edt").Run();
}

// The block file is found by swapping the table's extension for ".edt"; a missing table is
// reported without checking.
CheckReport CheckRecordFilesAt(const std::filesystem::path& tablePath) {
    auto blockPath = tablePath;
    blockPath.replace_extension(".edt");
    bool tableFound = false;
    bool blocksFound = false;
    const std::string table = ReadAll(tablePath, tableFound);
    const std::string blocks = ReadAll(blockPath, blocksFound);
    if (!tableFound) {
        return {false, false, tablePath.filename().string() + ": cannot be read", 0, 0, 0};
    }
    CheckReport report =
        Checker(table, blocks, tablePath.filename().string(), blockPath.filename().string()).Run();
    // A missing block file reads as empty and fails its magic check. When the reported damage
    // names the block file, the text is replaced by "cannot be read". If no field uses the block
    // file, its absence goes unreported.
    if (!report.ok && !blocksFound && report.damage.rfind(blockPath.filename().string(), 0) == 0) {
        report.damage = blockPath.filename().string() + ": cannot be read";
    }
    return report;
}

}  // namespace tamsel::history
