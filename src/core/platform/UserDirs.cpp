/*
 * Resolves one XDG base folder from the variable's value, or else from the home folder.
 */
#include "core/platform/UserDirs.h"

namespace tamsel::platform {

namespace fs = std::filesystem;

fs::path UserBaseDirectory(const char* xdgValue, const char* home, std::string_view underHome) {
    if (xdgValue != nullptr && fs::path(xdgValue).is_absolute()) {
        return xdgValue;
    }
    if (home != nullptr && fs::path(home).is_absolute()) {
        return fs::path(home) / underHome;
    }
    // When this is empty, callers such as UserHivePath return an empty path.
    return {};
}

}  // namespace tamsel::platform
