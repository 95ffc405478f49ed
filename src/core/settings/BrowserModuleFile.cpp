/*
 * Looks in two fixed places, in order, for the browser module and returns the first path that
 * holds a regular file.
 */
#include "core/settings/BrowserModuleFile.h"

namespace tamsel::settings {
namespace fs = std::filesystem;

std::optional<fs::path> BrowserModuleFile(const fs::path& programDir) {
    const fs::path candidates[] = {
        programDir / kBrowserModuleName,
        programDir.parent_path() / "lib" / "tamsel" / kBrowserModuleName,
    };
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        // The error_code form keeps an unreadable folder from throwing; it simply counts as no
        // file there.
        if (fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace tamsel::settings
