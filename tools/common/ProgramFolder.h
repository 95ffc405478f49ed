#pragma once
// Where a command-line tool finds the program's files: in the folder the program itself uses
// (settings::LocateProgramFiles), worked out from the program's folder. In an installed or a
// portable copy the program stands beside the tool; in a build tree it does not, and each tool
// is built knowing where the program lies relative to it (TAMSEL_BUILD_PROGRAM_FOLDER), so
// that a moved tree still works.

#include <cstdlib>
#include <filesystem>
#include <string>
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

// Where the program keeps its history and configuration, and whether that is next to it.
inline settings::ProgramFiles ProgramFilesOf(const char* built) {
    return settings::LocateProgramFiles(ProgramFolder(built), std::getenv("XDG_DATA_HOME"),
                                        std::getenv("HOME"));
}

// The folder of the program's history and configuration; empty when the program keeps them in
// the user's data folder but neither XDG_DATA_HOME nor HOME names one.
inline std::filesystem::path ProgramFilesFolder(const char* built) {
    return ProgramFilesOf(built).directory;
}

// Makes the folder a tool is about to write the history into, when it is missing: the
// program's own folder of files as the program's first start makes it (PrepareProgramFiles:
// the user's data folder, mode 0700, with the default configuration), a folder named on the
// command line (`given`) with its parents. What failed, or empty when the folder is there.
inline std::string MakeHistoryFolder(const std::filesystem::path& folder, bool given,
                                     const char* built) {
    if (given) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return ec ? ec.message() : std::string();
    }
    const settings::PrepareResult prepared = settings::PrepareProgramFiles(
        ProgramFilesOf(built), settings::DefaultConfigOf(ProgramFolder(built)));
    return prepared.ok ? std::string() : prepared.detail;
}

}  // namespace tamsel::tools
