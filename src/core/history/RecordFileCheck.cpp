/*
 * Checks a record table and its block file, given as whole byte images, without changing either,
 * and reports the first damage it meets. Run checks the table header, descriptors and records
 * first, collecting the chain head held in each record's chain slots. Only when some field uses
 * chains does it go on to the block header, walk those chains and the free list, and finally
 * require every block after block 0 to have been seen. The walks share owner_, which marks each
 * block as part of a value or free, so a block reached twice is caught by whichever walk reaches
 * it second.
 */
#include "core/history/RecordFileCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "core/history/RecordFileFormat.h"

namespace tamsel::history {

using format::GetInt32;
using format::kBlockSize;

namespace {

// A chain field's number, used in messages, and the byte offset of its slot within the record.
struct Slot {
    std::int64_t field;  // 1-based
    std::int64_t offset;
};

class Checker {
  public:
    Checker(std::string_view table, std::string_view blocks, std::string tableName,
            std::string blockName)
        : table_(table),
          blocks_(blocks),
          tableName_(std::move(tableName)),
          blockName_(std::move(blockName)) {}

    // Each check runs only when those before it passed, so damage_ names the first problem; the
    // counts are copied out even on failure and hold whatever had been read by then.
    CheckReport Run() {
        CheckReport report;
        report.ok = CheckTable() && (chainSlots_.empty() || (CheckBlockHeader() && CheckChains() &&
                                                             CheckFreeList() && CheckCoverage()));
        report.damage = damage_;
        report.records = count_;
        report.blocks = total_;
        report.freeBlocks = freeCount_;
        return report;
    }

  private:
    // Stores the message and returns false, so every check can end with `return Damage(...)`.
    bool Damage(std::string what) {
        damage_ = std::move(what);
        return false;
    }
    std::string T() const { return tableName_ + ": "; }
    std::string B() const { return blockName_ + ": "; }
    std::int32_t Table(std::int64_t at) const { return GetInt32(table_.data() + at); }
    // Block n begins n * kBlockSize bytes into the image; the header lies in block 0, which is why
    // chain and free blocks must be numbered from 1.
    const char* Block(std::int64_t n) const { return blocks_.data() + n * kBlockSize; }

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
        const std::int64_t length = Table(format::kRecordLengthOffset);
        count_ = Table(format::kCountOffset);
        const std::int64_t nextId = Table(format::kNextIdOffset);
        const std::int64_t fields = Table(format::kFieldCountOffset);
        // A record must at least hold its 4-byte id. Every id's magnitude must lie below nextId,
        // so a nextId below 1 would leave no valid id.
        if (length < 4 || length > format::kMaxRecordLength) {
            return Damage(T() + "record length " + std::to_string(length));
        }
        if (count_ < 0) {
            return Damage(T() + "record count " + std::to_string(count_));
        }
        if (nextId < 1) {
            return Damage(T() + "next id " + std::to_string(nextId));
        }
        // The field count must be non-negative, and the record area it implies must start within
        // the image.
        if (fields < 0 || format::RecordStart(fields) > std::int64_t(table_.size())) {
            return Damage(T() + "field count " + std::to_string(fields) + " exceeds the file");
        }
        struct Extent {
            std::int64_t offset, end, field;
        };
        std::vector<Extent> extents;
        for (std::int64_t i = 0; i < fields; ++i) {
            const char* d =
                table_.data() + format::kDescriptorsOffset + format::kDescriptorSize * i;
            const std::string where = T() + "field " + std::to_string(i + 1) + ": ";
            // The name must have a NUL within its first kNameMaxLength + 1 bytes.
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
            // A slot covers [offset, offset + SlotSize) and must fit inside the record after the
            // 4-byte id. In a 40-byte record, a slot of size 8 at offset 36 ends at 44 and is
            // rejected.
            const std::int64_t end = offset + format::SlotSize(t, width);
            if (offset < 0 || end > length) {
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
        // After sorting by offset, comparing neighbours is enough: if slot i overlaps any later
        // slot j, slot i + 1 starts no later than j and so also begins before i ends. Slots [4, 8)
        // and [6, 10) fail here, since 6 < 8.
        for (std::size_t i = 1; i < extents.size(); ++i) {
            if (extents[i].offset < extents[i - 1].end) {
                return Damage(T() + "field " + std::to_string(extents[i].field) +
                              ": slot overlaps field " + std::to_string(extents[i - 1].field));
            }
        }
        // The count may not exceed the whole records present, and the file must end exactly at the
        // last counted record. With records starting at 200, 50-byte records and a count of 3, the
        // size must be 350; a size of 360 is reported as 10 bytes after the last record.
        const std::int64_t start = format::RecordStart(fields);
        const std::int64_t present = (std::int64_t(table_.size()) - start) / length;
        if (count_ > present) {
            return Damage(T() + "record count " + std::to_string(count_) + " but only " +
                          std::to_string(present) + " records present");
        }
        if (std::int64_t(table_.size()) != start + count_ * length) {
            return Damage(T() + "" +
                          std::to_string(std::int64_t(table_.size()) - start - count_ * length) +
                          " bytes after the last record");
        }
        std::unordered_set<std::int64_t> ids;
        for (std::int64_t r = 0; r < count_; ++r) {
            const std::int64_t at = start + r * length;
            const std::int64_t id = Table(at);
            const std::string where = T() + "record " + std::to_string(r + 1) + ": ";
            // Ids may be negative, but the magnitude must be nonzero and below nextId. INT32_MIN
            // is rejected because its magnitude has no 32-bit positive form.
            if (id == 0 || id == INT32_MIN || (id < 0 ? -id : id) >= nextId) {
                return Damage(where + "id " + std::to_string(id) + " (next id " +
                              std::to_string(nextId) + ")");
            }
            // Uniqueness is by magnitude, so 4 in one record and -4 in another count as one id
            // used twice.
            if (!ids.insert(id < 0 ? -id : id).second) {
                return Damage(where + "id " + std::to_string(id) + " used twice");
            }
            // Every chain slot of every record is queued, heads of 0 included; CheckChains walks
            // nothing for those.
            for (const auto& slot : chainSlots_) {
                chains_.push_back({r, &slot, Table(at + slot.offset)});
            }
        }
        return true;
    }

    bool CheckBlockHeader() {
        if (blocks_.size() < 4 || blocks_.substr(0, 4) != format::kBlockMagic) {
            return Damage(B() + "not a block file (magic is not WEDT)");
        }
        if (blocks_.size() < std::size_t(format::kBlockHeaderSize)) {
            return Damage(B() + "header cut short");
        }
        const auto b = [&](std::int64_t at) { return GetInt32(blocks_.data() + at); };
        // The block file must carry the table's version, and its length must match its total
        // exactly. With a total of 5, the image must be exactly 5 * kBlockSize bytes.
        if (std::uint32_t(b(format::kVersionOffset)) != version_) {
            return Damage(B() + "version differs from " + tableName_);
        }
        total_ = b(format::kTotalOffset);
        freeCount_ = b(format::kFreeCountOffset);
        freeHead_ = b(format::kFreeHeadOffset);
        if (total_ <= 0) {
            return Damage(B() + "total " + std::to_string(total_));
        }
        if (blocks_.size() % kBlockSize != 0) {
            return Damage(B() + "length " + std::to_string(blocks_.size()) +
                          " is no whole number of blocks");
        }
        if (std::int64_t(blocks_.size()) / kBlockSize != total_) {
            return Damage(B() + "total " + std::to_string(total_) + " but the file holds " +
                          std::to_string(blocks_.size() / kBlockSize) + " blocks");
        }
        // At most total - 1 blocks can be free, since block 0 is never on the list; a head of 0
        // means the list is empty.
        if (freeCount_ < 0 || freeCount_ >= total_) {
            return Damage(B() + "free count " + std::to_string(freeCount_));
        }
        if (freeHead_ < 0 || freeHead_ >= total_) {
            return Damage(B() + "free-list head " + std::to_string(freeHead_));
        }
        // One mark per block, all unseen at first; index 0 stays unmarked because no walk accepts
        // block 0.
        owner_.assign(std::size_t(total_), 0);
        return true;
    }

    // Tests whether every data byte from `used` up to kBlockData is zero; the link words before
    // kDataOffset are not looked at.
    bool DataIsZeroAfter(const char* block, std::int64_t used) const {
        const char* data = block + format::kDataOffset;
        for (std::int64_t i = used; i < format::kBlockData; ++i) {
            if (data[i] != 0) {
                return false;
            }
        }
        return true;
    }

    bool CheckChains() {
        for (const auto& chain : chains_) {
            std::int64_t prev = 0;
            std::int64_t steps = 0;
            // Each block must be in range, unmarked, linked back to the block before it, full
            // unless it is the last, and zero past its used bytes. For a chain 5 then 9, block 5
            // needs prev 0, next 9 and a full data area, and block 9 needs prev 5 and between 1
            // and kBlockData used bytes.
            for (std::int64_t n = chain.first; n != 0;) {
                const std::string at = B() + "block " + std::to_string(n) + " (record " +
                                       std::to_string(chain.record + 1) + ", field " +
                                       std::to_string(chain.slot->field) + "): ";
                if (n < 1 || n >= total_) {
                    return Damage(at + "lies beyond the total " + std::to_string(total_));
                }
                // A mark left by an earlier chain means two values share a block; a mark left by
                // this chain means it loops. The step count also caps the walk at total blocks.
                if (owner_[std::size_t(n)] != 0 || ++steps > total_) {
                    return Damage(at + "already belongs to a value or the chain loops");
                }
                owner_[std::size_t(n)] = 1;
                const auto links = format::GetLinks(Block(n));
                if (links.prev != prev) {
                    return Damage(at + "previous block " + std::to_string(links.prev) +
                                  ", expected " + std::to_string(prev));
                }
                if (links.used < 1 || links.used > format::kBlockData ||
                    (links.next != 0 && links.used != format::kBlockData)) {
                    return Damage(at + "used count " + std::to_string(links.used));
                }
                if (!DataIsZeroAfter(Block(n), links.used)) {
                    return Damage(at + "bytes after the used ones are not zero");
                }
                prev = n;
                n = links.next;
            }
        }
        return true;
    }

    bool CheckFreeList() {
        std::int64_t seen = 0;
        std::int64_t prev = 0;
        // Free blocks must have 0 used bytes and an all-zero data area, and each block after the
        // head must point back to the one before. Reaching a marked block means it also belongs to
        // a value or the list loops, and that ends the walk too.
        for (std::int64_t n = freeHead_; n != 0;) {
            const std::string at = B() + "free block " + std::to_string(n) + ": ";
            if (n < 1 || n >= total_) {
                return Damage(at + "lies beyond the total " + std::to_string(total_));
            }
            if (owner_[std::size_t(n)] != 0) {
                return Damage(at + "also belongs to a value, or the free list loops");
            }
            owner_[std::size_t(n)] = 2;
            const auto links = format::GetLinks(Block(n));
            if (links.used != 0 || !DataIsZeroAfter(Block(n), 0)) {
                return Damage(at + "is not empty");
            }
            if (prev != 0 && links.prev != prev) {  // the head's previous field is not used
                return Damage(at + "previous block " + std::to_string(links.prev) + ", expected " +
                              std::to_string(prev));
            }
            ++seen;
            prev = n;
            n = links.next;
        }
        // The number of blocks on the list must equal the header's free count exactly.
        if (seen != freeCount_) {
            return Damage(B() + "free count " + std::to_string(freeCount_) + " but " +
                          std::to_string(seen) + " blocks on the free list");
        }
        return true;
    }

    // After both walks, every block from 1 to total - 1 must carry a mark, so none is lost between
    // the values and the free list.
    bool CheckCoverage() {
        for (std::int64_t n = 1; n < total_; ++n) {
            if (owner_[std::size_t(n)] == 0) {
                return Damage(B() + "block " + std::to_string(n) +
                              " belongs to no value and is not free");
            }
        }
        return true;
    }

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
    std::uint32_t version_ = 0;
    std::int64_t count_ = 0;
    std::int64_t total_ = 0;
    std::int64_t freeCount_ = 0;
    std::int64_t freeHead_ = 0;
    std::vector<Slot> chainSlots_;
    std::vector<Chain> chains_;
    std::vector<std::uint8_t> owner_;  // 0 unseen, 1 in a value, 2 free
};

// Reads the whole file as bytes; found is false when the file cannot be opened, and the result is
// then empty.
std::string ReadAll(const std::filesystem::path& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

CheckReport CheckRecordFiles(std::string_view table, std::string_view blocks) {
    // Checks byte images supplied by the caller, naming them in messages by fixed file names.
    return Checker(table, blocks, "Date.edb", "Date.edt").Run();
}

// The block file is found by replacing the table path's extension, so a table ending in .edb is
// paired with the same name ending in .edt.
CheckReport CheckRecordFilesAt(const std::filesystem::path& tablePath) {
    auto blockPath = tablePath;
    blockPath.replace_extension(".edt");
    bool tableFound = false;
    bool blocksFound = false;
    const std::string table = ReadAll(tablePath, tableFound);
    const std::string blocks = ReadAll(blockPath, blocksFound);
    // An unreadable table stops here. An unreadable block file is still checked as an empty image,
    // and that matters only when some field uses chains.
    if (!tableFound) {
        return {false, tablePath.filename().string() + ": cannot be read", 0, 0, 0};
    }
    CheckReport report =
        Checker(table, blocks, tablePath.filename().string(), blockPath.filename().string()).Run();
    // rfind at 0 is a prefix test, so only damage reported against the block file is replaced, and
    // only when that file could not be read; the message then gives the cause rather than the
    // symptom.
    if (!report.ok && !blocksFound && report.damage.rfind(blockPath.filename().string(), 0) == 0) {
        report.damage = blockPath.filename().string() + ": cannot be read";
    }
    return report;
}

}  // namespace tamsel::history
