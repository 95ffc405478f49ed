// The write transaction of the block file: its copies of the blocks it reads and changes,
// chains written, freed and cut, and what it hands to the change (BlockFile.h).
#include <algorithm>
#include <cstring>

#include "core/history/recordfile/BlockFile.h"

namespace tamsel::history {

using format::GetInt32;
using format::kBlockData;
using format::kBlockSize;

// Finds block n's copy. Until slot_ is built this is a search of touched_, which then holds at
// most kFewBlocks numbers; after that it is an index into slot_. Returns nullptr for a block that
// has no copy or whose copy was forgotten.
BlockWriter::Cached* BlockWriter::Find(std::int32_t n) {
    if (slot_.empty()) {
        // Few copies yet (a small change): looked for among them.
        for (std::size_t i = 0; i < touched_.size(); ++i) {
            if (touched_[i] == n) {
                return &CachedAt(i);
            }
        }
        return nullptr;
    }
    // slot_ always grows to cover every copied number, so a number past its end has no copy.
    const auto at = std::size_t(n);
    return at < slot_.size() && slot_[at] != 0 ? &CachedAt(slot_[at] - 1) : nullptr;
}

BlockWriter::Cached& BlockWriter::Entry(std::int32_t n) {
    if (Cached* c = Find(n)) {
        return *c;
    }
    // A new chunk is made every kChunkBlocks copies, and chunks are never moved. For example, the
    // 17th copy (index 16) opens chunk 1, and pointers into chunk 0 stay valid.
    if (cachedCount_ % kChunkBlocks == 0) {
        chunks_.push_back(std::make_unique<Cached[]>(kChunkBlocks));  // zero blocks
    }
    // The new copy's index is cachedCount_ before the increment; for example, the third copy is
    // index 2, which is chunk 0, place 2.
    Cached& c = CachedAt(cachedCount_++);
    touched_.push_back(n);  // touched_[i] is the number of copy i
    // While there are up to kFewBlocks (32) copies, only touched_ is kept; the 33rd copy builds
    // slot_.
    if (slot_.empty() && touched_.size() <= kFewBlocks) {
        return c;
    }
    const auto at = std::size_t(n);
    if (slot_.empty() || at >= slot_.size()) {
        // Sized to cover n, the current total and every copied number, so later blocks below the
        // total need no resize. For example, with total_ 1000 and n 5 the size is 1000.
        std::size_t size = std::max<std::size_t>(at + 1, std::size_t(std::max(total_, 0)));
        for (const std::int32_t m : touched_) {
            size = std::max(size, std::size_t(std::max(m, 0)) + 1);
        }
        const bool building = slot_.empty();
        slot_.resize(size, 0);
        if (building) {
            for (std::size_t i = 0; i < touched_.size(); ++i) {
                // Forgotten entries hold 0 and get no slot.
                if (touched_[i] > 0) {
                    slot_[std::size_t(touched_[i])] = std::uint32_t(i + 1);
                }
            }
        }
    }
    // cachedCount_ was already raised, so here it equals 1 + the new copy's index.
    slot_[at] = std::uint32_t(cachedCount_);
    return c;
}

// Hides block n's copy from Find, so a cut block is neither found nor staged. Its storage stays in
// its chunk, and its dirty mark is cleared.
void BlockWriter::Forget(std::int32_t n) {
    Cached* c = Find(n);
    if (c == nullptr) {
        return;
    }
    c->dirty = false;
    if (slot_.empty()) {
        for (auto& m : touched_) {
            if (m == n) {
                m = 0;  // no block: never looked for
            }
        }
    } else {
        // touched_ still lists n, but Stage finds no copy for it and skips it.
        slot_[std::size_t(n)] = 0;
    }
}

// Returns block n to be read or changed. That is its copy if it has one; else a copy taken from
// the file mapping when the file holds the block; else a zero copy for a block added in this
// change. Get never marks a block dirty; callers do that through Entry.
Result<BlockWriter::Block*> BlockWriter::Get(std::int32_t n) {
    if (n < 1 || n >= total_) {
        return Fail(Error::Damaged,
                    BlockName(n) + " lies beyond the total " + std::to_string(total_));
    }
    if (Cached* c = Find(n)) {
        return &c->bytes;
    }
    if (n < fileTotal_) {
        auto view = blocks_->view().View(blocks_->file(), fileSize_, std::int64_t(n) * kBlockSize,
                                         kBlockSize);
        if (!view.ok()) {
            return view.status;
        }
        Cached& c = Entry(n);
        std::memcpy(c.bytes.data(), view.value, kBlockSize);
        return &c.bytes;
    }
    return &Entry(n).bytes;
}

// A block appended at the end is zeroed and marked dirty, so it is written even if its bytes stay
// zero.
BlockWriter::Block* BlockWriter::Fresh(std::int32_t n) {
    Cached& c = Entry(n);
    c.bytes.fill(0);
    c.dirty = true;
    return &c.bytes;
}

// Follows next links from `first` until 0, so a first of 0 gives an empty chain. Gives nothing on
// a number out of range, on a walk longer than total_ (a loop), on an unreadable block, or on a
// used count outside 1..kBlockData.
std::optional<std::vector<std::int32_t>> BlockWriter::CollectChain(std::int32_t first) {
    std::vector<std::int32_t> chain;
    for (std::int32_t n = first; n != 0;) {
        if (n < 1 || n >= total_ || std::int64_t(chain.size()) >= total_) {
            return std::nullopt;
        }
        // Looked at where it lies (its copy, else the file) without copying it: a chain
        // being freed is written over whole.
        const char* block = nullptr;
        if (const Cached* c = Find(n)) {
            block = c->bytes.data();
        } else if (n < fileTotal_) {
            auto view = blocks_->view().View(blocks_->file(), fileSize_,
                                             std::int64_t(n) * kBlockSize, kBlockSize);
            if (!view.ok()) {
                return std::nullopt;
            }
            block = view.value;
        } else {
            // The block lies at or past fileTotal_ and has no copy.
            return std::nullopt;  // a new block without a copy holds no value
        }
        const auto links = format::GetLinks(block);
        if (links.used < 1 || links.used > kBlockData) {
            return std::nullopt;
        }
        chain.push_back(n);
        n = links.next;
    }
    return chain;
}

// Empties the free list in the header. Its blocks are lost to reuse and are never written through.
void BlockWriter::DropFreeList() {
    freeHead_ = 0;
    freeCount_ = 0;
    headerDirty_ = true;
}

// Takes the head of the free list. The list is dropped, and nothing is returned (so WriteChain
// appends instead), when the head is unreadable, when the count is not positive, when the head is
// not free (used != 0), or when its next is out of range or points to itself.
std::optional<std::int32_t> BlockWriter::PopFree() {
    if (freeHead_ == 0) {
        return std::nullopt;
    }
    const std::int32_t head = freeHead_;
    auto block = Get(head);
    if (!block.ok() || freeCount_ <= 0) {
        DropFreeList();
        return std::nullopt;
    }
    const auto links = format::GetLinks(block.value->data());
    // The popped head itself is not marked dirty here; WriteChain overwrites it next.
    if (links.used != 0 || links.next < 0 || links.next >= total_ || links.next == head) {
        DropFreeList();
        return std::nullopt;
    }
    freeHead_ = links.next;
    --freeCount_;
    headerDirty_ = true;
    // The new head's prev is set to 0 and marked dirty only when it differs. The whole list is
    // dropped if the new head is not a free block.
    if (freeHead_ != 0) {
        auto next = Get(freeHead_);
        if (!next.ok() || format::GetLinks(next.value->data()).used != 0) {
            DropFreeList();
        } else if (GetInt32(next.value->data() + format::kPrevOffset) != 0) {
            format::PutInt32(next.value->data() + format::kPrevOffset, 0);
            Entry(freeHead_).dirty = true;
        }
    }
    return head;
}

Result<std::int32_t> BlockWriter::WriteChain(std::string_view value, std::int32_t oldFirst) {
    // A damaged old chain is left alone: its blocks are lost to reuse, never written through.
    std::vector<std::int32_t> old = CollectChain(oldFirst).value_or(std::vector<std::int32_t>{});
    // need is the size divided by kBlockData, rounded up; it is 0 for an empty value. For example,
    // a value of 2.5 × kBlockData bytes needs 3 blocks.
    const std::size_t need = (value.size() + kBlockData - 1) / kBlockData;
    std::vector<std::int32_t> taken;
    taken.reserve(need);
    for (std::size_t i = 0; i < need; ++i) {
        if (i < old.size()) {
            taken.push_back(old[i]);
        } else if (auto free = PopFree()) {
            taken.push_back(*free);
        } else {
            // No block number is left past INT32_MAX.
            if (total_ == INT32_MAX) {
                return Fail(Error::Damaged, "block file is full");
            }
            // An appended block takes the next number and raises total_, so the header must be
            // written again.
            taken.push_back(total_++);
            headerDirty_ = true;
            Fresh(taken.back());
        }
    }
    // Builds each block's bytes. prev and next point to its neighbours in `taken` (0 at either
    // end), and used is the count of value bytes it holds.
    for (std::size_t i = 0; i < taken.size(); ++i) {
        auto block = Get(taken[i]);
        if (!block.ok()) {
            return block.status;
        }
        Block fresh{};
        const std::size_t from = i * kBlockData;
        // For example, a value of kBlockData + 10 bytes puts kBlockData bytes in the first block
        // and 10 in the second.
        const std::size_t used = std::min<std::size_t>(kBlockData, value.size() - from);
        format::PutLinks(fresh.data(),
                         {i == 0 ? 0 : taken[i - 1], i + 1 < taken.size() ? taken[i + 1] : 0,
                          std::int32_t(used)});
        std::memcpy(fresh.data() + format::kDataOffset, value.data() + from, used);
        if (fresh != *block.value) {  // a block that keeps its bytes is not written
            *block.value = fresh;
            Entry(taken[i]).dirty = true;
        }
    }
    // When the old chain was longer than needed, its tail goes to the free list. For example, an
    // old chain of 5 blocks and need 3 releases the last 2; an empty value releases them all and
    // returns 0.
    if (old.size() > need) {
        if (auto s = Release({old.begin() + std::ptrdiff_t(need), old.end()}); !s.ok()) {
            return s;
        }
    }
    return taken.empty() ? 0 : taken.front();
}

// A first of 0 gives an empty chain, and nothing is freed.
Status BlockWriter::FreeChain(std::int32_t first) {
    auto chain = CollectChain(first);
    if (!chain || chain->empty()) {
        return {};  // nothing to free, or damage we must not write through
    }
    return Release(*chain);
}

// Puts the chain in front of the free list. Each block is zeroed with used 0 and linked within the
// chain, and the last block points to the old head. A damaged old head (unreadable or used != 0)
// drops the list first, so the chain becomes the whole list.
Status BlockWriter::Release(const std::vector<std::int32_t>& chain) {
    if (freeHead_ != 0) {
        auto head = Get(freeHead_);
        if (!head.ok() || format::GetLinks(head.value->data()).used != 0) {
            DropFreeList();
        }
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i] < 1 || chain[i] >= total_) {
            return Fail(Error::Damaged,
                        BlockName(chain[i]) + " lies beyond the total " + std::to_string(total_));
        }
        // Written over whole: its old bytes need not be read.
        Cached& c = Entry(chain[i]);
        std::memset(c.bytes.data(), 0, kBlockSize);
        format::PutLinks(c.bytes.data(), {i == 0 ? 0 : chain[i - 1],
                                          i + 1 < chain.size() ? chain[i + 1] : freeHead_, 0});
        c.dirty = true;
    }
    if (freeHead_ != 0) {
        // The old head's prev now points back to the chain's last block.
        format::PutInt32(Entry(freeHead_).bytes.data() + format::kPrevOffset, chain.back());
        Entry(freeHead_).dirty = true;
    }
    freeHead_ = chain.front();
    // For example, freeing 3 blocks onto a list of 2 gives a count of 5.
    freeCount_ += std::int32_t(chain.size());
    headerDirty_ = true;
    // A trailing run of free blocks can only start at the last block, so there is something to cut
    // only when that block was just freed.
    if (std::find(chain.begin(), chain.end(), total_ - 1) != chain.end()) {
        return CutTrailingFree();
    }
    return {};
}

// Walks down from the last block while blocks are free (used 0). Each one is unlinked from the
// free list and its copy is forgotten, and the walk stops at the first used block. For example,
// with total 10, blocks 9 and 8 free and block 7 used, total_ becomes 8 and the file is cut to 8 ×
// kBlockSize.
Status BlockWriter::CutTrailingFree() {
    std::int32_t n = total_ - 1;
    // With no list to keep whole, free blocks are simply cut.
    bool listDropped = freeHead_ == 0;
    for (; n >= 1; --n) {
        auto block = Get(n);
        if (!block.ok()) {
            return block.status;
        }
        const auto links = format::GetLinks(block.value->data());
        if (links.used != 0) {
            break;
        }
        if (!listDropped) {
            // Unlink n; every neighbour written to must be a free block below n.
            auto freeBelow = [&](std::int32_t m) -> Block* {
                // Blocks above n are already cut, and n itself is leaving, so a neighbour at or
                // above n must not be written.
                if (m < 1 || m >= n) {
                    return nullptr;
                }
                auto b = Get(m);
                return b.ok() && format::GetLinks(b.value->data()).used == 0 ? b.value : nullptr;
            };
            Block* next = links.next == 0 ? nullptr : freeBelow(links.next);
            bool ok = links.next == 0 || next != nullptr;
            Block* prev = nullptr;
            // A block that is not the head must have a free prev whose next points back to it;
            // anything else means the list is inconsistent.
            if (ok && n != freeHead_) {
                prev = freeBelow(links.prev);
                ok = prev != nullptr && GetInt32(prev->data() + format::kNextOffset) == n;
            }
            // On any mismatch the whole list is dropped rather than written through. The walk
            // still cuts the remaining free blocks.
            if (!ok || freeCount_ <= 0) {
                DropFreeList();
                listDropped = true;
            } else {
                const bool wasHead = n == freeHead_;
                if (wasHead) {
                    freeHead_ = links.next;
                } else {
                    format::PutInt32(prev->data() + format::kNextOffset, links.next);
                    Entry(links.prev).dirty = true;
                }
                if (next != nullptr) {
                    // The next block's prev becomes n's prev, or 0 when n was the head.
                    format::PutInt32(next->data() + format::kPrevOffset, wasHead ? 0 : links.prev);
                    Entry(links.next).dirty = true;
                }
                --freeCount_;
            }
        }
        // Forgotten so that Stage never writes a block past the new end.
        Forget(n);
    }
    // If block 1 was free too, the loop ends at 0 and total_ becomes 1.
    total_ = n + 1;
    cutTo_ = std::int64_t(total_) * kBlockSize;
    headerDirty_ = true;
    return {};
}

// Adds each dirty copy, in the order in touched_, skipping forgotten blocks and blocks at or past
// the total. Then it adds the cut, and then the header. Dirty marks are cleared as blocks are
// added.
void BlockWriter::Stage(Commit& commit) {
    // Dirty blocks, each written from its copy here: the copies never move, and the writer
    // outlives the commit. The commit writes neighbours together.
    for (const std::int32_t n : touched_) {
        Cached* c = n > 0 ? Find(n) : nullptr;
        if (c == nullptr || !c->dirty || n >= total_) {
            continue;
        }
        commit.WriteHeld(StoreFile::Blocks, std::int64_t(n) * kBlockSize, c->bytes.data(),
                         kBlockSize);
        c->dirty = false;
    }
    if (cutTo_ >= 0) {
        // The cut goes to the final total, which an append later in the same change may have
        // raised above cutTo_.
        commit.Truncate(StoreFile::Blocks, std::int64_t(total_) * kBlockSize);
    }
    if (headerDirty_) {
        // Three 4-byte words, in order: total, free count, free-list head, written at
        // kTotalOffset.
        char words[12];
        format::PutInt32(words, total_);
        format::PutInt32(words + 4, freeCount_);
        format::PutInt32(words + 8, freeHead_);
        commit.Write(StoreFile::Blocks, format::kTotalOffset, std::string(words, sizeof words));
    }
}

}  // namespace tamsel::history
