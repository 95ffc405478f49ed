#pragma once
// A full check of a store's two files, independent of the engine: the header, the
// descriptors, every record's id and chain slots, every chain (block bounds, cycles, links,
// used counts), the free list and its count, and that every block is either part of
// exactly one value or free. Reads only; never repairs.
//
// Each fault found is either repairable (what a crash of an engine that changed the files in
// place could leave, and the repair of RecordFileRepair.h mends without losing a readable
// value) or damage (a header or descriptor that cannot be read, a value that is lost).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamsel::history {

struct CheckReport {
    bool ok = false;
    bool repairable = false;  // not ok, but every fault found is repairable
    std::string damage;       // the first damage found, or else the first repairable fault
    std::int64_t records = 0;
    std::int64_t blocks = 0;  // the block file's total, block 0 included
    std::int64_t freeBlocks = 0;
};

// `blocks` is ignored when no field needs the block file.
CheckReport CheckRecordFiles(std::string_view table, std::string_view blocks);

// Reads <path>.edb and <path>.edt (the extension of `tablePath` is replaced).
CheckReport CheckRecordFilesAt(const std::filesystem::path& tablePath);

}  // namespace tamsel::history
