/*
 * Opens a block file and reads chained values from it, and starts writing sessions through
 * BlockWriter. Open checks the header and compares the file's version with the table's, then keeps
 * the file's size and header. ChainReader maps the whole file once when begun and serves values
 * through that mapping, either as a direct view of a single block or as a copy assembled by
 * WalkChain across linked blocks. BlockWriter::Begin copies the header words into its own counters
 * and refuses a file shorter than its total.
 */
#include "core/history/recordfile/BlockFile.h"

#include <algorithm>
#include <cstring>

namespace tamsel::history {

using format::GetInt32;
using format::kBlockData;
using format::kBlockSize;

std::string BlockName(std::int32_t block) {
    return "block " + std::to_string(block);
}

namespace {

// Reads and checks the 32 header bytes, through `mapping` when given; the version is
// checked by the caller.
Result<BlockFileHeader> ReadHeader(const File& file, std::int64_t fileSize, std::uint32_t* version,
                                   FileMapping* mapping = nullptr) {
    // The magic is tested before the header length, so a short file with the wrong magic is
    // NotOurFile while one with the right magic is Damaged: a 10-byte file starting with the magic
    // fails as cut short. Header bytes past the end of the file stay zero.
    if (fileSize < 4) {
        return Fail(Error::NotOurFile, "block file too short");
    }
    char bytes[format::kBlockHeaderSize] = {};
    const std::int64_t have = std::min<std::int64_t>(fileSize, sizeof bytes);
    if (mapping != nullptr) {
        auto view = mapping->View(file, fileSize, 0, have);
        if (!view.ok()) {
            return view.status;
        }
        std::memcpy(bytes, view.value, std::size_t(have));
    } else if (auto s = file.ReadAt(bytes, have, 0); !s.ok()) {
        return s;
    }
    if (std::memcmp(bytes, format::kBlockMagic.data(), 4) != 0) {
        return Fail(Error::NotOurFile, "block file magic is not WEDT");
    }
    if (have < format::kBlockHeaderSize) {
        return Fail(Error::Damaged, "block file header cut short");
    }
    if (version != nullptr) {
        *version = std::uint32_t(GetInt32(bytes + format::kVersionOffset));
    }
    BlockFileHeader h{GetInt32(bytes + format::kTotalOffset),
                      GetInt32(bytes + format::kFreeCountOffset),
                      GetInt32(bytes + format::kFreeHeadOffset)};
    // The total counts block 0, so it must be at least 1. The free count and the head must both
    // lie below the total, and a head of 0 means no free block.
    if (h.total <= 0) {
        return Fail(Error::Damaged, "block total " + std::to_string(h.total));
    }
    if (h.freeCount < 0 || h.freeCount >= h.total) {
        return Fail(Error::Damaged, "free count " + std::to_string(h.freeCount) + " of total " +
                                        std::to_string(h.total));
    }
    if (h.freeHead < 0 || h.freeHead >= h.total) {
        return Fail(Error::Damaged, "free-list head " + std::to_string(h.freeHead) + " of total " +
                                        std::to_string(h.total));
    }
    return h;
}

// Follows a chain through `load`, appending the used bytes; stops with damage at a block
// outside [1, limit) or after `limit` steps.
template <typename Load>
Result<std::string> WalkChain(std::int32_t first, std::int64_t limit, Load load) {
    // A block number of 0 ends the chain, so a first block of 0 gives an empty value. Only blocks
    // 1 to limit - 1 are valid, so more than `limit` steps must revisit a block and are reported
    // as a loop.
    std::string value;
    std::int64_t steps = 0;
    for (std::int32_t n = first; n != 0;) {
        if (n < 0 || n >= limit) {
            return Fail(Error::Damaged, BlockName(n) + " lies beyond the block file");
        }
        if (++steps > limit) {
            return Fail(Error::Damaged, "chain from " + BlockName(first) + " loops");
        }
        const char* block = nullptr;
        if (auto s = load(n, block); !s.ok()) {
            return s;
        }
        const auto links = format::GetLinks(block);
        // A used count outside 0 to kBlockData is damage; only the used bytes of each block's data
        // area are appended.
        if (links.used < 0 || links.used > kBlockData) {
            return Fail(Error::Damaged,
                        BlockName(n) + " claims " + std::to_string(links.used) + " used bytes");
        }
        value.append(block + format::kDataOffset, std::size_t(links.used));
        n = links.next;
    }
    return value;
}

}  // namespace

Result<BlockFile> BlockFile::Open(const std::filesystem::path& path, bool readOnly,
                                  std::uint32_t tableVersion, FileFaults* faults) {
    auto file = File::Open(path, !readOnly, faults);
    if (!file.ok()) {
        return file.status;
    }
    BlockFile blocks;
    blocks.file_ = std::move(file.value);
    auto stat = blocks.file_.Stat();
    if (!stat.ok()) {
        return stat.status;
    }
    blocks.identity_ = stat.value.identity;
    std::uint32_t version = 0;
    auto header = ReadHeader(blocks.file_, stat.value.size, &version);
    if (!header.ok()) {
        return header.status;
    }
    // The version is compared only after the header has passed its own checks, and the file must
    // then hold at least the whole header block.
    if (version != tableVersion) {
        return Fail(Error::VersionMismatch, "block file version differs from table file");
    }
    if (stat.value.size < kBlockSize) {
        return Fail(Error::Damaged, "block file shorter than its header block");
    }
    // Only a read-only open rejects a file shorter than its header total here. A writable open is
    // accepted and keeps the size and header it saw.
    if (readOnly && stat.value.size / kBlockSize < header.value.total) {
        return Fail(Error::ReadOnly, "block total " + std::to_string(header.value.total) +
                                         " exceeds the file; repair needs write access");
    }
    blocks.openedSize_ = stat.value.size;
    blocks.openedHeader_ = header.value;
    return blocks;
}

// Reads the header through this file's mapping at the given size; the version is handed back for
// the caller to check.
Result<BlockFileHeader> BlockFile::HeaderWords(std::int64_t size, std::uint32_t* version) {
    return ReadHeader(file_, size, version, &view());
}

Result<std::string> BlockFile::ReadChain(std::int32_t first) {
    // A head of 0 is the empty value and is returned without touching the file.
    if (first == 0) {
        return std::string();
    }
    auto reader = ChainReader::Begin(*this);
    if (!reader.ok()) {
        return reader.status;
    }
    return reader.value.Read(first);
}

Result<ChainReader> ChainReader::Begin(BlockFile& blocks, std::int64_t known) {
    ChainReader reader;
    reader.blocks_ = &blocks;
    // A non-negative `known` size is used as it stands instead of asking the file.
    auto size = known >= 0 ? Result<std::int64_t>(known) : blocks.file().Size();
    if (!size.ok()) {
        return size.status;
    }
    reader.fileSize_ = size.value;
    // Map the whole file now: a later remap would move the values already viewed.
    if (auto all = blocks.view().View(blocks.file(), size.value, 0, size.value); !all.ok()) {
        return all.status;
    }
    return reader;
}

Result<std::string_view> ChainReader::View(std::int32_t first, std::string& scratch) {
    // Fast path: a head inside the mapped size whose block ends the chain and has a sane used
    // count is returned as a view straight into the mapping, with no copy. Anything else, such as
    // head 7 whose next is 8, goes through Read, which checks every block and copies the value
    // into scratch; the returned view then lasts only as long as scratch is unchanged.
    if (first > 0 && std::int64_t(first) < fileSize_ / kBlockSize) {
        auto view = blocks_->view().View(blocks_->file(), fileSize_,
                                         std::int64_t(first) * kBlockSize, kBlockSize);
        if (!view.ok()) {
            return view.status;
        }
        const auto links = format::GetLinks(view.value);
        if (links.next == 0 && links.used >= 0 && links.used <= kBlockData) {
            return std::string_view(view.value + format::kDataOffset, std::size_t(links.used));
        }
    }
    auto value = Read(first);
    if (!value.ok()) {
        return value.status;
    }
    scratch = std::move(value.value);
    return std::string_view(scratch);
}

Result<std::string> ChainReader::Read(std::int32_t first) {
    // The limit is the number of whole blocks in the size seen at Begin, so blocks added to the
    // file later count as lying beyond it. The loader sets `bytes` before its status, and
    // WalkChain uses `bytes` only when that status is ok.
    return WalkChain(first, fileSize_ / kBlockSize, [this](std::int32_t n, const char*& bytes) {
        auto view = blocks_->view().View(blocks_->file(), fileSize_, std::int64_t(n) * kBlockSize,
                                         kBlockSize);
        bytes = view.value;
        return view.status;
    });
}

Result<BlockWriter> BlockWriter::Begin(BlockFile& blocks, std::int64_t known,
                                       const BlockFileHeader* knownHeader) {
    // Fails with ReadOnly when the file was not opened for writing.
    if (!blocks.file().Writable()) {
        return Fail(Error::ReadOnly);
    }
    BlockWriter writer;
    writer.blocks_ = &blocks;
    auto size = known >= 0 ? Result<std::int64_t>(known) : blocks.file().Size();
    if (!size.ok()) {
        return size.status;
    }
    // A header the caller already holds is taken as it stands; otherwise it is read and checked
    // through the mapping.
    auto header = knownHeader != nullptr
                      ? Result<BlockFileHeader>(*knownHeader)
                      : ReadHeader(blocks.file(), size.value, nullptr, &blocks.view());
    if (!header.ok()) {
        return header.status;
    }
    writer.total_ = header.value.total;
    writer.freeCount_ = header.value.freeCount;
    writer.freeHead_ = header.value.freeHead;
    writer.fileSize_ = size.value;
    const std::int64_t fileBlocks = size.value / kBlockSize;
    if (fileBlocks < writer.total_) {
        // Every cut is journalled under the exclusive lock and every open checks the lengths:
        // a file shorter than its total was damaged from outside.
        return Fail(Error::Damaged, "block file holds " + std::to_string(fileBlocks) +
                                        " blocks, its total is " + std::to_string(writer.total_));
    }
    // fileTotal_ starts equal to the header total, which the file length is known to cover at this
    // point.
    writer.fileTotal_ = writer.total_;
    return writer;
}

}  // namespace tamsel::history
