/*
 * Finds a private part of the program: beside the executable first, then in ../lib/tamsel/, taking
 * the first regular file.
 */
#include "core/settings/ProgramParts.h"

namespace tamsel::settings {
namespace fs = std::filesystem;

std::optional<fs::path> ProgramPartFile(const fs::path& programDir, const char* name) {
    const fs::path candidates[] = {
        programDir / name,
        programDir.parent_path() / "lib" / "tamsel" / name,
    };
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        // An error counts as not found, and the next place is tried.
        if (fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace tamsel::settings
