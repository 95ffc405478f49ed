#pragma once
// A full check of a store's two files, independent of the engine: the header, the
// descriptors, every record's id and chain slots, every chain (block bounds, cycles, links,
// used counts), the free list and its count, and that every block is either part of
// exactly one value or free. Reads only; never repairs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamsel::history {

struct CheckReport {
    bool ok = false;
    std::string damage;  // the first damage found, naming the file and the place
    std::int64_t records = 0;
    std::int64_t blocks = 0;  // the block file's total, block 0 included
    std::int64_t freeBlocks = 0;
};

// `blocks` is ignored when no field needs the block file.
CheckReport CheckRecordFiles(std::string_view table, std::string_view blocks);

// Reads <path>.edb and <path>.edt (the extension of `tablePath` is replaced).
CheckReport CheckRecordFilesAt(const std::filesystem::path& tablePath);

}  // namespace tamsel::history
