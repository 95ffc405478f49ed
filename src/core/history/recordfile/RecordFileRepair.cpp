/*
 * Plans the mending of a store's table file and block file. The Planner reads both as views of
 * their original bytes, and queues every change as a write or truncation on a Commit instead of
 * changing them. Run first decides which records survive and what their ids are. Then, when a
 * block file with at least a header block exists, it follows every kept value's chain, copies
 * ill-formed chains into fresh blocks and settles the free list. Last it writes the table changes.
 * Each step reads state left by the one before: kept_ from the records step, and slots_ from the
 * block step.
 */
#include "core/history/recordfile/RecordFileRepair.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/RecordFileRules.h"

namespace tamsel::history {
namespace {

using format::GetInt32;
using format::kBlockData;
using format::kBlockSize;

// Encodes a value as the four bytes of a header field, so several fields can be joined into one
// write.
std::string Bytes32(std::int32_t value) {
    std::string out(4, '\0');
    format::PutInt32(out.data(), value);
    return out;
}

// Holds all repair state for one call; PlanRepair builds it and runs it once, and out_ collects
// the report as it goes.
class Planner {
  public:
    Planner(std::string_view table, std::string_view blocks, const RepairLayout& layout,
            RepairMode mode, Commit& commit, RepairSummary& out)
        : t_(table), b_(blocks), l_(layout), mode_(mode), commit_(commit), out_(out) {}

    void Run() {
        PlanRecords();
        // Block 0 carries the block file's header, so a file shorter than one block has no chains
        // or free list to plan.
        if (l_.hasBlocks && std::int64_t(b_.size()) >= kBlockSize) {
            PlanBlocks();
        }
        WriteTable();
    }

  private:
    // A record that survives: src is its index in the old table, and its index in kept_ becomes
    // its new position, so dropping a copy shifts every later record up.
    struct Kept {
        std::int64_t src;  // position in the file
        std::int32_t id;
        bool renumbered = false;
    };
    enum class Kind { Sound, Rewrite, Lost };
    // One value's chain as Walk found it: Sound chains stay where they are, Rewrite chains are
    // readable but copied into fresh blocks, Lost chains cannot be read to their end.
    struct Chain {
        std::size_t kept;
        const RepairLayout::ChainSlot* slot;
        std::vector<std::int32_t> blocks;
        Kind kind = Kind::Sound;
    };

    void Fix(std::string what) { out_.fixes.push_back(std::move(what)); }
    std::string_view Record(std::int64_t position) const {
        return t_.substr(std::size_t(l_.recordStart + position * l_.recordLength),
                         std::size_t(l_.recordLength));
    }
    // Block n starts n * kBlockSize bytes into the file; callers keep n in 1..total_-1.
    const char* Block(std::int32_t n) const { return b_.data() + std::int64_t(n) * kBlockSize; }

    void PlanRecords() {
        count_ = GetInt32(t_.data() + format::kCountOffset);
        nextId_ = GetInt32(t_.data() + format::kNextIdOffset);
        // Integer division ignores a trailing partial record. Example: recordStart + 5 *
        // recordLength + 3 bytes with a count of 5 gives present 5 and n 5, and the 3 stray bytes
        // are reported and later truncated.
        const std::int64_t present = (std::int64_t(t_.size()) - l_.recordStart) / l_.recordLength;
        const std::int64_t n = std::min<std::int64_t>(count_, present);
        if (count_ > present) {
            Fix("record count " + std::to_string(count_) + " but only " + std::to_string(present) +
                " whole records present");
        } else if (std::int64_t(t_.size()) > l_.recordStart + n * l_.recordLength) {
            Fix(std::to_string(std::int64_t(t_.size()) - l_.recordStart - n * l_.recordLength) +
                " bytes after the last record cut off");
        }
        rules::RecordIds ids(t_, l_.recordStart, l_.recordLength);
        for (std::int64_t r = 0; r < n; ++r) {
            const auto look = ids.Take(r);
            if (look.verdict == rules::RecordIds::Verdict::Copy) {
                Fix("record " + std::to_string(r + 1) + " repeats record " +
                    std::to_string(look.earlier + 1) + ": dropped");
                continue;
            }
            kept_.push_back({r, look.id, look.verdict == rules::RecordIds::Verdict::Renumber});
        }
        std::int64_t next = ids.NextId(nextId_);
        // With no ids left, duplicates keep their ids and next id is not raised; clearing
        // renumbered keeps WriteTable from rewriting ids.
        if (ids.RunOut(nextId_)) {
            out_.damaged = true;  // no ids left to give: the ids stay as they are
            for (auto& k : kept_) {
                k.renumbered = false;
            }
            return;
        }
        for (auto& k : kept_) {
            if (k.renumbered) {
                // Fresh ids count up from next and keep the old id's sign. Example: with next 40,
                // ids -7 and 7 waiting in that order become -40 and 41.
                const auto id = std::int32_t(k.id < 0 ? -next : next);
                Fix("record " + std::to_string(k.src + 1) + ": id " + std::to_string(k.id) +
                    " is used before or not at all; now " + std::to_string(id));
                k.id = id;
                ++next;
            }
        }
        if (next != nextId_) {
            Fix("next id " + std::to_string(nextId_) + " raised to " + std::to_string(next));
            nextId_ = std::int32_t(next);
        }
    }

    // Follows one chain, marking its blocks with `stamp`.
    Chain Walk(std::size_t kept, const RepairLayout::ChainSlot& slot, std::int32_t first) {
        Chain chain{kept, &slot, {}, Kind::Sound};
        // A new stamp for each walk means stamp_ never needs clearing: a block already carrying
        // this stamp was seen earlier in the same chain, which is a loop.
        ++stampValue_;
        std::int32_t prev = 0;
        for (std::int32_t n = first; n != 0;) {
            // Block 0 is the header, and n at or past total_ lies beyond the file; either one, or
            // a loop, makes the chain unreadable.
            if (n < 1 || n >= total_ || stamp_[std::size_t(n)] == stampValue_) {
                chain.kind = Kind::Lost;
                return chain;
            }
            stamp_[std::size_t(n)] = stampValue_;
            const auto links = format::GetLinks(Block(n));
            if (links.used < 1 || links.used > kBlockData) {
                chain.kind = Kind::Lost;
                return chain;
            }
            // Readable but ill-formed: a block already owned by an earlier sound value, a wrong
            // previous link, a block before the last that is not full, or stray bytes after the
            // used ones.
            if (owner_[std::size_t(n)] != 0 || links.prev != prev ||
                (links.next != 0 && links.used != kBlockData) ||
                !rules::DataIsZeroAfter(Block(n), links.used)) {
                chain.kind = Kind::Rewrite;
            }
            chain.blocks.push_back(n);
            prev = n;
            n = links.next;
        }
        return chain;
    }

    std::string ValueOf(const Chain& chain) const {
        std::string value;
        for (const std::int32_t n : chain.blocks) {
            value.append(Block(n) + format::kDataOffset,
                         std::size_t(format::GetLinks(Block(n)).used));
        }
        return value;
    }

    // Whether the free list is sound against the chains; marks its blocks in `onList`.
    bool FreeListSound(std::vector<bool>& onList) {
        // The list passes if every block on it is unowned, has used 0 and all data zero, and links
        // back to its predecessor, and if it holds exactly freeCount_ blocks; the head's previous
        // link is not checked.
        ++stampValue_;
        std::int64_t walked = 0;
        std::int32_t prev = 0;
        for (std::int32_t n = freeHead_; n != 0;) {
            if (n < 1 || n >= total_ || stamp_[std::size_t(n)] == stampValue_ ||
                owner_[std::size_t(n)] != 0) {
                return false;
            }
            stamp_[std::size_t(n)] = stampValue_;
            const auto links = format::GetLinks(Block(n));
            if (links.used != 0 || !rules::DataIsZeroAfter(Block(n), 0) ||
                (prev != 0 && links.prev != prev)) {
                return false;
            }
            onList[std::size_t(n)] = true;
            ++walked;
            prev = n;
            n = links.next;
        }
        return walked == freeCount_;
    }

    void PlanBlocks() {
        const std::int32_t header = GetInt32(b_.data() + format::kTotalOffset);
        freeCount_ = GetInt32(b_.data() + format::kFreeCountOffset);
        freeHead_ = GetInt32(b_.data() + format::kFreeHeadOffset);
        const std::int64_t fileBlocks = std::int64_t(b_.size()) / kBlockSize;
        // The total is clamped so that block numbers fit in int32.
        total_ = std::int32_t(std::min<std::int64_t>(fileBlocks, INT32_MAX));
        if (std::int64_t(b_.size()) % kBlockSize != 0) {
            Fix("partial block at the end of the block file cut off");
        }
        if (header != total_) {
            Fix("block total " + std::to_string(header) + " but the file holds " +
                std::to_string(total_) + " blocks");
        }
        owner_.assign(std::size_t(total_), 0);
        stamp_.assign(std::size_t(total_), 0);
        std::vector<Chain> chains;
        for (std::size_t k = 0; k < kept_.size(); ++k) {
            for (const auto& slot : l_.chainSlots) {
                const std::int32_t first = GetInt32(Record(kept_[k].src).data() + slot.offset);
                if (first == 0) {
                    continue;
                }
                Chain chain = Walk(k, slot, first);
                // Only sound chains claim their blocks here, so the blocks of Rewrite chains stay
                // unowned and may land in the pool.
                if (chain.kind == Kind::Sound) {
                    for (const std::int32_t n : chain.blocks) {
                        owner_[std::size_t(n)] = 1;
                    }
                } else if (chain.kind == Kind::Lost) {
                    out_.damaged = true;
                }
                chains.push_back(std::move(chain));
            }
        }
        // keepAll also holds at open when only the ids ran out and no value is lost.
        const bool keepAll = out_.damaged && mode_ == RepairMode::AtOpen;
        for (auto& chain : chains) {
            if (chain.kind != Kind::Lost) {
                continue;
            }
            if (keepAll) {
                for (const std::int32_t n : chain.blocks) {
                    owner_[std::size_t(n)] = -1;  // may be read some day: never freed
                }
            } else {
                ++out_.valuesLost;
                // A first block of 0 empties the field when WriteTable stores slots_.
                slots_[{chain.kept, chain.slot->offset}] = 0;
                Fix("record " + std::to_string(kept_[chain.kept].src + 1) + ", field " +
                    std::to_string(chain.slot->field) + ": value cannot be read; emptied");
            }
        }
        std::vector<bool> onList(std::size_t(total_), false);
        const bool listSound = FreeListSound(onList);
        bool orphans = false;
        for (std::int32_t n = 1; n < total_; ++n) {
            // If the list is unsound, every unowned block counts as an orphan.
            orphans =
                orphans || (owner_[std::size_t(n)] == 0 && !(listSound && onList[std::size_t(n)]));
        }
        const bool rewrite = std::any_of(chains.begin(), chains.end(),
                                         [](const Chain& c) { return c.kind == Kind::Rewrite; });
        std::vector<std::int32_t> pool;
        // A rebuild draws on a pool of unowned blocks in ascending order. When keepAll holds,
        // unowned blocks may hold a lost tail, so the pool stays empty and rewrites append new
        // blocks.
        if (!keepAll && (!listSound || orphans || rewrite)) {
            for (std::int32_t n = 1; n < total_; ++n) {
                if (owner_[std::size_t(n)] == 0) {
                    pool.push_back(n);
                }
            }
            rebuild_ = true;
        } else if (keepAll && !listSound) {
            Fix("free list is not sound: given up");
            freeHead_ = 0;
            freeCount_ = 0;
        }
        std::size_t taken = 0;
        for (const auto& chain : chains) {
            if (chain.kind == Kind::Rewrite) {
                WriteAnew(chain, pool, taken);
            }
        }
        if (rebuild_) {
            // Pool blocks that the rewrites did not take become the free list.
            RebuildFreeList({pool.begin() + std::ptrdiff_t(taken), pool.end()});
        }
        // Header fields are rewritten only when one differs from the file, so a sound pair stays
        // byte for byte.
        if (total_ != header || freeCount_ != GetInt32(b_.data() + format::kFreeCountOffset) ||
            freeHead_ != GetInt32(b_.data() + format::kFreeHeadOffset)) {
            commit_.Write(StoreFile::Blocks, format::kTotalOffset,
                          Bytes32(total_) + Bytes32(freeCount_) + Bytes32(freeHead_));
        }
        if (std::int64_t(total_) * kBlockSize != std::int64_t(b_.size())) {
            commit_.Truncate(StoreFile::Blocks, std::int64_t(total_) * kBlockSize);
        }
    }

    void WriteAnew(const Chain& chain, const std::vector<std::int32_t>& pool, std::size_t& taken) {
        const std::string value = ValueOf(chain);
        // Rounds up. A Rewrite chain has at least one block with used of 1 or more, so need is at
        // least 1. Example: a value of 2 * kBlockData + 1 bytes needs 3 blocks, the last with used
        // 1.
        const std::size_t need = (value.size() + kBlockData - 1) / kBlockData;
        std::vector<std::int32_t> blocks;
        for (std::size_t i = 0; i < need; ++i) {
            // Takes pool blocks in order, then appends new blocks past the end, which grows
            // total_.
            blocks.push_back(taken < pool.size() ? pool[taken++] : total_++);
        }
        for (std::size_t i = 0; i < need; ++i) {
            std::string block(kBlockSize, '\0');
            const std::size_t from = i * kBlockData;
            const std::size_t used = std::min<std::size_t>(kBlockData, value.size() - from);
            format::PutLinks(block.data(), {i == 0 ? 0 : blocks[i - 1],
                                            i + 1 < need ? blocks[i + 1] : 0, std::int32_t(used)});
            std::memcpy(block.data() + format::kDataOffset, value.data() + from, used);
            commit_.Write(StoreFile::Blocks, std::int64_t(blocks[i]) * kBlockSize,
                          std::move(block));
        }
        slots_[{chain.kept, chain.slot->offset}] = blocks.front();
        Fix("record " + std::to_string(kept_[chain.kept].src + 1) + ", field " +
            std::to_string(chain.slot->field) + ": value written anew into blocks of its own");
    }

    void RebuildFreeList(std::vector<std::int32_t> free) {
        const std::int32_t fileTotal = std::int32_t(b_.size() / kBlockSize);
        // Trailing free blocks are dropped by shrinking total_, but not after total_ has grown
        // past the file's blocks. Example: total_ 10 and free {3, 8, 9} leave total_ 8 and free
        // {3}.
        while (!free.empty() && free.back() == total_ - 1 && total_ <= fileTotal) {
            free.pop_back();
            --total_;
        }
        for (std::size_t i = 0; i < free.size(); ++i) {
            std::string block(kBlockSize, '\0');
            format::PutLinks(block.data(),
                             {i == 0 ? 0 : free[i - 1], i + 1 < free.size() ? free[i + 1] : 0, 0});
            // Only blocks whose bytes differ are written.
            if (std::string_view(Block(free[i]), kBlockSize) != block) {
                commit_.Write(StoreFile::Blocks, std::int64_t(free[i]) * kBlockSize,
                              std::move(block));
            }
        }
        const std::int32_t head = free.empty() ? 0 : free.front();
        if (std::int32_t(free.size()) != freeCount_ || head != freeHead_) {
            Fix("free list built anew from the " + std::to_string(free.size()) +
                " blocks that no value reaches");
        }
        freeCount_ = std::int32_t(free.size());
        freeHead_ = head;
    }

    void WriteTable() {
        const auto n = std::int64_t(kept_.size());
        std::int64_t first = n;
        // Finds the first kept record that moved, got a new id or got a new first block. That
        // record and every one after it go out in one write, because dropped copies shift all
        // later records.
        for (std::int64_t i = 0; i < n && first == n; ++i) {
            const Kept& k = kept_[std::size_t(i)];
            if (k.src != i || k.renumbered ||
                slots_.lower_bound({std::size_t(i), INT64_MIN}) !=
                    slots_.lower_bound({std::size_t(i) + 1, INT64_MIN})) {
                first = i;
            }
        }
        if (first < n) {
            std::string records;
            records.reserve(std::size_t((n - first) * l_.recordLength));
            for (std::int64_t i = first; i < n; ++i) {
                const Kept& k = kept_[std::size_t(i)];
                const std::size_t at = records.size();
                records.append(Record(k.src));
                // The id is the record's first four bytes.
                format::PutInt32(records.data() + at, k.id);
                for (auto it = slots_.lower_bound({std::size_t(i), INT64_MIN});
                     it != slots_.end() && it->first.first == std::size_t(i); ++it) {
                    format::PutInt32(records.data() + at + it->first.second, it->second);
                }
            }
            commit_.Write(StoreFile::Table, l_.recordStart + first * l_.recordLength,
                          std::move(records));
        }
        // Count and next id sit side by side in the header and are written together.
        if (n != count_ || nextId_ != GetInt32(t_.data() + format::kNextIdOffset)) {
            commit_.Write(StoreFile::Table, format::kCountOffset,
                          Bytes32(std::int32_t(n)) + Bytes32(nextId_));
        }
        if (std::int64_t(t_.size()) != l_.recordStart + n * l_.recordLength) {
            commit_.Truncate(StoreFile::Table, l_.recordStart + n * l_.recordLength);
        }
    }

    std::string_view t_;
    std::string_view b_;
    const RepairLayout& l_;
    RepairMode mode_;
    Commit& commit_;
    RepairSummary& out_;

    std::int32_t count_ = 0;
    std::int32_t nextId_ = 1;
    std::vector<Kept> kept_;
    std::int32_t total_ = 0;
    std::int32_t freeCount_ = 0;
    std::int32_t freeHead_ = 0;
    // Set when the free list is built anew from the pool.
    bool rebuild_ = false;
    std::vector<std::int8_t> owner_;  // 0 nothing, 1 a sound value, -1 a damaged one
    // For each block, the stamp of the last walk that reached it.
    std::vector<std::uint32_t> stamp_;
    std::uint32_t stampValue_ = 0;
    // Keyed by kept index and slot offset.
    std::map<std::pair<std::size_t, std::int64_t>, std::int32_t> slots_;  // new first blocks
};

}  // namespace

// Runs one Planner; the summary is filled while its writes go into commit.
RepairSummary PlanRepair(std::string_view table, std::string_view blocks,
                         const RepairLayout& layout, RepairMode mode, Commit& commit) {
    RepairSummary summary;
    Planner(table, blocks, layout, mode, commit, summary).Run();
    return summary;
}

}  // namespace tamsel::history
