// Arbitrary bytes as an update archive: the check (with our own reading of the central
// directory) and the full read must never crash, hang or read out of bounds, and whatever they
// accept must keep to the limits, for each entry and for the archive as a whole.
#include <cstdint>
#include <cstdlib>

#include "updater/UpdateArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamsel::updater;
    ArchiveLimits limits;
    limits.maxUnpackedBytes = 16u << 20;  // keeps each run short
    const ArchiveCheck check = ReadUpdateArchive({data, size}, limits);
    if (check.ok()) {
        std::uint64_t total = 0;
        for (const ArchiveEntry& entry : check.entries) {
            if (!IsSafeEntryName(entry.name) ||
                (!entry.folder && entry.size > 0 &&
                 entry.size > static_cast<unsigned __int128>(entry.storedSize) * limits.maxRatio)) {
                std::abort();
            }
            total += entry.size;
        }
        if (total > limits.maxUnpackedBytes ||
            total > static_cast<unsigned __int128>(size) * limits.maxRatio) {
            std::abort();
        }
    }
    return 0;
}
