#pragma once
// The block file of a store: validation and repair on open, chain reads, and the write
// transaction that allocates, rewrites and frees chains. Used by RecordFileEngine only.
//
// Locks: the open checks the header without its lock and reads it again under the lock
// (byte 0) when it looks wrong or needs its total repaired. A chain read holds a shared
// lock over all data blocks (byte 512 onwards), which covers each block's lock byte; a
// batch of chain reads holds it once. A write
// transaction holds an exclusive lock over the whole file, header byte 0 included, from
// its start to its commit, so the header, the free list and every block it touches stay
// locked until the write is complete.
//
// Damage never spreads: every block number is checked against the total, every walk stops
// after at most the total number of blocks, and a chain or free list that does not look
// right is left alone (its blocks are lost to reuse) rather than written through.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/FileAccess.h"
#include "core/history/RecordFileFormat.h"

namespace tamsel::history {

class BlockFile {
  public:
    // Opens and validates the block file; repairs a total larger than the file unless
    // read-only.
    static Result<BlockFile> Open(const std::filesystem::path& path, bool readOnly,
                                  std::uint32_t tableVersion, std::chrono::milliseconds wait);

    File& file() { return file_; }
    const FileIdentity& identity() const { return identity_; }
    // Reads go through `mapping` (kept by the engine across opens) instead of one's own.
    void UseMapping(FileMapping* mapping) { shared_ = mapping; }
    FileMapping& view() { return shared_ != nullptr ? *shared_ : view_; }
    std::chrono::milliseconds wait() const { return wait_; }

    // Reads the value whose chain starts at `first` (0 = empty value).
    Result<std::string> ReadChain(std::int32_t first);

  private:
    File file_;
    FileIdentity identity_;
    FileMapping view_;
    FileMapping* shared_ = nullptr;
    std::chrono::milliseconds wait_{};
};

// Reads chains under one shared lock over the data blocks, through the file's mapping.
class ChainReader {
  public:
    static Result<ChainReader> Begin(BlockFile& blocks);
    Result<std::string> Read(std::int32_t first);
    // The value without copying when it lies in one block; otherwise gathered in `scratch`.
    // Valid while the reader lives and `scratch` is unchanged.
    Result<std::string_view> View(std::int32_t first, std::string& scratch);

  private:
    BlockFile* blocks_ = nullptr;
    FileLock lock_;
    std::int64_t fileSize_ = 0;
};

// One change of the block file: taken with BlockWriter::Begin, finished with Commit.
// Blocks are kept in memory and written once each at Commit, in block order; the header
// is written only when the total, the free count or the free-list head changed.
class BlockWriter {
  public:
    static Result<BlockWriter> Begin(BlockFile& blocks);

    // Stores `value` as a chain, reusing the chain at `oldFirst` first, then free blocks,
    // then new blocks at the end. Returns the first block (0 for an empty value).
    Result<std::int32_t> WriteChain(std::string_view value, std::int32_t oldFirst);
    // Puts the chain at `first` on the free list and cuts trailing free blocks.
    Status FreeChain(std::int32_t first);
    Status Commit();

  private:
    using Block = std::array<char, format::kBlockSize>;
    struct Cached {
        Block bytes{};
        bool dirty = false;
    };

    Result<Block*> Get(std::int32_t n);
    Block* Fresh(std::int32_t n);
    // The blocks of the chain at `first`, or nothing when it is damaged.
    std::optional<std::vector<std::int32_t>> CollectChain(std::int32_t first);
    Result<std::int32_t> TakeBlock(std::vector<std::int32_t>& oldChain, std::size_t& oldUsed);
    std::optional<std::int32_t> PopFree();
    Status Release(const std::vector<std::int32_t>& chain);
    Status CutTrailingFree();
    void DropFreeList();

    BlockFile* blocks_ = nullptr;
    FileLock lock_;
    std::int32_t total_ = 0;
    std::int32_t freeCount_ = 0;
    std::int32_t freeHead_ = 0;
    std::int32_t fileTotal_ = 0;  // the total found in the header
    std::int64_t fileSize_ = 0;
    bool headerDirty_ = false;
    std::int64_t cutTo_ = -1;  // new file length when trailing blocks were cut
    std::map<std::int32_t, Cached> cache_;
};

}  // namespace tamsel::history
