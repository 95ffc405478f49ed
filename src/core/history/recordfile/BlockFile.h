#pragma once
// The block file of a store: validation on open, chain reads, and the write
// transaction that allocates, rewrites and frees chains. Used by RecordFileEngine only.
//
// Every use happens under the store lock of the table file (StoreLock.h): reads under the
// shared lock, a write transaction under the exclusive one. A write transaction changes
// nothing itself: it computes the blocks it changes in memory and hands them, with the
// header and any cut, to the store's atomic change (RecordFileJournal.h).
//
// Damage never spreads: every block number is checked against the total, every walk stops
// after at most the total number of blocks, and a chain or free list that does not look
// right is left alone (its blocks are lost to reuse) rather than written through.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/RecordFileJournal.h"

namespace tamsel::history {

// The words of the block file's header that a change reads and writes.
// "block N", as the messages of a damaged block file name a block.
std::string BlockName(std::int32_t block);

struct BlockFileHeader {
    std::int32_t total = 0;
    std::int32_t freeCount = 0;
    std::int32_t freeHead = 0;
};

class BlockFile {
  public:
    // Opens and validates the block file (the caller holds the store lock). A total larger
    // than the file fails a read-only open; a writable one leaves it to the repair.
    static Result<BlockFile> Open(const std::filesystem::path& path, bool readOnly,
                                  std::uint32_t tableVersion, FileFaults* faults);

    File& file() { return file_; }
    const FileIdentity& identity() const { return identity_; }
    // What the open found: the file's length and the header's words.
    std::int64_t openedSize() const { return openedSize_; }
    const BlockFileHeader& openedHeader() const { return openedHeader_; }
    // Reads go through `mapping` (kept by the engine across opens) instead of one's own.
    void UseMapping(FileMapping* mapping) { shared_ = mapping; }
    FileMapping& view() { return shared_ != nullptr ? *shared_ : view_; }

    // The header's words now, through the mapping; `size`: the file's length under the lock.
    Result<BlockFileHeader> HeaderWords(std::int64_t size, std::uint32_t* version = nullptr);
    // Reads the value whose chain starts at `first` (0 = empty value).
    Result<std::string> ReadChain(std::int32_t first);

  private:
    File file_;
    FileIdentity identity_;
    std::int64_t openedSize_ = 0;
    BlockFileHeader openedHeader_;
    FileMapping view_;
    FileMapping* shared_ = nullptr;
};

// Reads chains through the file's mapping, under the caller's store lock.
class ChainReader {
  public:
    // `size`: the file's length when the caller knows it; -1 asks the file.
    static Result<ChainReader> Begin(BlockFile& blocks, std::int64_t size = -1);
    Result<std::string> Read(std::int32_t first);
    // The value without copying when it lies in one block; otherwise gathered in `scratch`.
    // Valid while the reader lives and `scratch` is unchanged.
    Result<std::string_view> View(std::int32_t first, std::string& scratch);

  private:
    BlockFile* blocks_ = nullptr;
    std::int64_t fileSize_ = 0;
};

// One change of the block file: taken with BlockWriter::Begin, handed over with Stage.
// Blocks are kept in memory and staged once each, written from those copies (the writer must
// outlive the commit it stages into); the header only when the total, the free count or the
// free-list head changed.
class BlockWriter {
  public:
    // `size` and `header`: the file's length and header words when the caller knows them
    // (read under the lock it holds); -1 and none: read them.
    static Result<BlockWriter> Begin(BlockFile& blocks, std::int64_t size = -1,
                                     const BlockFileHeader* header = nullptr);

    // Stores `value` as a chain, reusing the chain at `oldFirst` first, then free blocks,
    // then new blocks at the end. Returns the first block (0 for an empty value).
    Result<std::int32_t> WriteChain(std::string_view value, std::int32_t oldFirst);
    // Puts the chain at `first` on the free list and cuts trailing free blocks.
    Status FreeChain(std::int32_t first);
    // Adds the changed blocks, the header and any cut to `commit`.
    void Stage(Commit& commit);

  private:
    using Block = std::array<char, format::kBlockSize>;
    struct Cached {
        Block bytes{};
        bool dirty = false;
    };

    Result<Block*> Get(std::int32_t n);
    Block* Fresh(std::int32_t n);
    // The cached copy of block n, made (zero) when there is none; nullptr from Find then.
    Cached& Entry(std::int32_t n);
    Cached* Find(std::int32_t n);
    void Forget(std::int32_t n);
    // The blocks of the chain at `first`, or nothing when it is damaged.
    std::optional<std::vector<std::int32_t>> CollectChain(std::int32_t first);
    Result<std::int32_t> TakeBlock(std::vector<std::int32_t>& oldChain, std::size_t& oldUsed);
    std::optional<std::int32_t> PopFree();
    Status Release(const std::vector<std::int32_t>& chain);
    Status CutTrailingFree();
    void DropFreeList();

    BlockFile* blocks_ = nullptr;
    std::int32_t total_ = 0;
    std::int32_t freeCount_ = 0;
    std::int32_t freeHead_ = 0;
    std::int32_t fileTotal_ = 0;  // the total found in the header
    std::int64_t fileSize_ = 0;
    bool headerDirty_ = false;
    std::int64_t cutTo_ = -1;  // new file length when trailing blocks were cut
    // The blocks read or changed, as copies made in chunks that never move (a pointer from
    // Get stays valid). A small change looks for a block among its few copies; once it has
    // more (a purge touches thousands), slot_[n] is 1 + the index of block n's copy, 0 when
    // it has none, so that a file of many blocks costs an append nothing.
    static constexpr std::size_t kChunkBlocks = 16;
    static constexpr std::size_t kFewBlocks = 32;  // looked for one by one, without slot_
    Cached& CachedAt(std::size_t index) {
        return chunks_[index / kChunkBlocks][index % kChunkBlocks];
    }
    std::vector<std::uint32_t> slot_;
    std::vector<std::unique_ptr<Cached[]>> chunks_;
    std::size_t cachedCount_ = 0;
    std::vector<std::int32_t> touched_;  // the number of each copy, in the copies' order
};

}  // namespace tamsel::history
