/*
 * Maps the six shortcut slots to keys of one profile section, and reads or writes them through
 * ReadProfileString and WriteProfileStrings. Load and save both resolve the file with
 * ConfigFilePath first, so they always agree on which case spelling of the file name they use.
 */
#include "core/settings/ShortcutConfig.h"

#include <algorithm>
#include <vector>

namespace tamsel::settings {
namespace fs = std::filesystem;

// Slots count from 1, so slot 3 gives Button3, and callers map slot s to array index s - 1.
text::Text ShortcutKey(std::size_t slot) {
    return "Button" + std::to_string(slot);
}

fs::path ConfigFilePath(const fs::path& programDir) {
    std::vector<std::string> matches;
    std::error_code ec;
    // A directory error, such as a missing or unreadable programDir, ends the loop quietly and
    // keeps whatever matched so far. With no match, the default name is used.
    for (fs::directory_iterator it(programDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // Names are compared ignoring ASCII case, and only regular files count, so a directory
        // called config.ini is skipped. A failed type query counts as not a regular file.
        if (text::EqualsIgnoreCase(name, kConfigFileName) && it->is_regular_file(typeError)) {
            matches.push_back(name);
        }
    }
    // No match, or an exact Config.ini among the matches, gives the default name. For example,
    // CONFIG.INI and Config.ini together give Config.ini.
    if (matches.empty() || std::ranges::find(matches, kConfigFileName) != matches.end()) {
        return programDir / kConfigFileName;
    }
    // Several spellings but no Config.ini: take one by name, so the choice never changes
    // from one run to the next.
    return programDir / *std::ranges::min_element(matches);
}

ShortcutCaptions LoadShortcutCaptions(const fs::path& programDir) {
    const fs::path file = ConfigFilePath(programDir);
    ShortcutCaptions captions;
    for (std::size_t slot = 1; slot <= kShortcutCount; ++slot) {
        captions[slot - 1] = ReadProfileString(file, kShortcutSection, ShortcutKey(slot), "").value;
    }
    return captions;
}

ProfileWriteResult SaveShortcutCaptions(const fs::path& programDir,
                                        const ShortcutCaptions& captions) {
    std::vector<ProfileEntry> entries;
    for (std::size_t slot = 1; slot <= kShortcutCount; ++slot) {
        entries.emplace_back(ShortcutKey(slot), captions[slot - 1]);
    }
    return WriteProfileStrings(ConfigFilePath(programDir), kShortcutSection, entries);
}

}  // namespace tamsel::settings
