#pragma once
// Where a command-line tool finds the program's files: in the folder the program itself uses
// (settings::LocateProgramFiles), worked out from the program's folder. In an installed or a
// portable copy the program stands beside the tool; in a build tree it does not, and each tool
// is built knowing where the program lies relative to it (TAMSEL_BUILD_PROGRAM_FOLDER), so
// that a moved tree still works.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/settings/ProgramFiles.h"

namespace tamsel::tools {

// The program's folder: the tool's own when the program is beside it, else `built` (relative
// to the tool's folder) when the program is there; null `built` for none.
inline std::filesystem::path ProgramFolder(const char* built) {
    const std::filesystem::path own = settings::ExecutableFolder();
    std::error_code ec;
    if (built != nullptr && !std::filesystem::exists(own / "tamsel", ec)) {
        const auto there = (own / built).lexically_normal();
        if (std::filesystem::exists(there / "tamsel", ec)) {
            return there;
        }
    }
    return own;
}

// The folder of the program's history and configuration; empty when the program keeps them in
// the user's data folder but neither XDG_DATA_HOME nor HOME names one.
inline std::filesystem::path ProgramFilesFolder(const char* built) {
    return settings::LocateProgramFiles(ProgramFolder(built), std::getenv("XDG_DATA_HOME"),
                                        std::getenv("HOME"))
        .directory;
}

}  // namespace tamsel::tools
