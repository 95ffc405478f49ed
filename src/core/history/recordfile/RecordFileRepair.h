#pragma once
// Mending what a crash of an engine that changed the files in place (before the journal)
// could leave in a store's two files, keeping every record that can be read. RecordFileCheck
// names the same faults, as "repairable" or as "damage", by the same rules.
//
// Repairable, and mended:
//  - a record count that disagrees with the whole records present, bytes after the last one;
//  - a record whose id repeats an earlier one's: a copy with the same bytes (a purge cut
//    short leaves such copies, sharing the first one's chains) is dropped, any other record
//    gets a new id; so does an id of 0; a next id not above every id is raised;
//  - a block total that disagrees with the block file's length; a partial last block is cut;
//  - a value whose chain can be read but is not well formed (a previous link that is wrong,
//    a short block before the last, stray bytes after the used ones), or that shares blocks
//    with an earlier value: it is written anew into blocks of its own;
//  - a free list or free count that disagrees with the chains, blocks that belong to nothing:
//    the free list is built anew, in block order, from every block that no value reaches,
//    and free blocks at the end of the file are cut off.
// Damage: a value whose chain cannot be read (a block beyond the file, a loop, a used count
// out of 1..500: the value is lost), or ids that have run out. RepairMode::AtOpen leaves a
// damaged value as it is, and with it every block it reaches and every block that belongs to
// nothing (they may be its lost tail): the free list is then not rebuilt, only given up when
// it is not sound, and values written anew go to new blocks at the end. RepairMode::Salvage
// (the tool's repair) empties damaged values and then mends everything else.
//
// A sound pair is left byte for byte as it is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/recordfile/RecordFileJournal.h"

namespace tamsel::history {

enum class RepairMode { AtOpen, Salvage };

struct RepairLayout {
    struct ChainSlot {
        std::int64_t field;   // 1-based, for the report
        std::int64_t offset;  // in the record
    };
    std::int64_t recordStart = 0;
    std::int64_t recordLength = 0;
    std::vector<ChainSlot> chainSlots;  // the type 11 and 12 slots
    bool hasBlocks = false;
};

struct RepairSummary {
    std::vector<std::string> fixes;  // what was mended, one line each, for people
    std::int64_t valuesLost = 0;     // damaged values emptied (Salvage only)
    bool damaged = false;            // damage was found (and, at open, left alone)
};

// Plans the repair of the pair whose whole contents are `table` and `blocks` (headers and
// descriptors already checked by the open) and adds its writes to `commit`, which the caller
// runs. Adds nothing for a sound pair.
RepairSummary PlanRepair(std::string_view table, std::string_view blocks,
                         const RepairLayout& layout, RepairMode mode, Commit& commit);

}  // namespace tamsel::history
