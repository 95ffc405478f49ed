// The check of an entry's name, apart from the archive reader: the move list of an update
// uses it too, and with it the main program's recovery at start, which so needs no libzip.
#include "updater/UpdateArchive.h"

namespace tamsel::updater {

bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.size() > 4096 || name.front() == '/' ||
        name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    if (name.empty() || name.starts_with(kReservedPrefix)) {
        return false;
    }
    while (true) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        name.remove_prefix(slash + 1);
    }
}

}  // namespace tamsel::updater
