#pragma once
// The rules of a sound pair that the check (RecordFileCheck.h) reports against and the repair
// (RecordFileRepair.h) mends by, kept in one place so that the two never disagree. Internal to
// the history engine.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/history/recordfile/RecordFileFormat.h"

namespace tamsel::history::rules {

// Whether a block's data bytes from `used` on are zero, as they must be.
inline bool DataIsZeroAfter(const char* block, std::int64_t used) {
    // Compared with zeros as a whole (every block of the file is looked at on each open).
    static constexpr char kZeros[format::kBlockData] = {};
    const std::int64_t from = std::clamp<std::int64_t>(used, 0, format::kBlockData);
    return std::memcmp(block + format::kDataOffset + from, kZeros,
                       std::size_t(format::kBlockData - from)) == 0;
}

// The ids of the records, taken in file order: a record equal byte for byte to an earlier one
// of the same id (deleted or not) is a copy, which the repair drops; a zero id, INT32_MIN or
// an id used before is renumbered; the next id goes above every id kept.
class RecordIds {
  public:
    enum class Verdict { Keep, Copy, Renumber };
    struct Look {
        Verdict verdict = Verdict::Keep;
        std::int32_t id = 0;
        std::int64_t earlier = -1;  // with Copy: the position of the record it copies
    };

    RecordIds(std::string_view table, std::int64_t recordStart, std::int64_t recordLength)
        : table_(table), start_(recordStart), length_(recordLength) {}

    // The verdict on the record at `position`, which lies wholly within the table.
    Look Take(std::int64_t position) {
        Look look;
        look.id = format::GetInt32(table_.data() + start_ + position * length_);
        if (look.id == 0 || look.id == INT32_MIN) {
            look.verdict = Verdict::Renumber;
            ++renumbered_;
            return look;
        }
        const std::int32_t key = look.id < 0 ? -look.id : look.id;
        auto it = first_.find(key);
        if (it == first_.end()) {
            first_.emplace(key, position);
            maxId_ = std::max<std::int64_t>(maxId_, key);
            return look;
        }
        if (Record(position) == Record(it->second)) {
            look.verdict = Verdict::Copy;
            look.earlier = it->second;
            return look;
        }
        look.verdict = Verdict::Renumber;
        ++renumbered_;
        return look;
    }

    // The first id to give after the records taken, from the stored next id.
    std::int64_t NextId(std::int64_t stored) const { return std::max(stored, maxId_ + 1); }
    // Whether the ids run out before every renumbered record has one.
    bool RunOut(std::int64_t stored) const { return NextId(stored) + renumbered_ > INT32_MAX; }

  private:
    std::string_view Record(std::int64_t position) const {
        return table_.substr(std::size_t(start_ + position * length_), std::size_t(length_));
    }

    std::string_view table_;
    std::int64_t start_;
    std::int64_t length_;
    std::unordered_map<std::int32_t, std::int64_t> first_;
    std::int64_t maxId_ = 0;
    std::int64_t renumbered_ = 0;
};

}  // namespace tamsel::history::rules
