/*
 * Decides where the program keeps its files and readies that place. ExecutableFolder finds the
 * folder to judge, and ExamineProgramFolder gathers the two facts the choice rests on.
 * ChooseProgramFiles turns those facts and the two environment values into a folder and a place,
 * and LocateProgramFiles chains these two steps. PrepareProgramFiles then makes a user data folder
 * and seeds it with the default Config.ini found by DefaultConfigOf.
 */
#include "core/settings/ProgramFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/platform/AtomicFile.h"
#include "core/settings/ShortcutConfig.h"

namespace tamsel::settings {
namespace fs = std::filesystem;
namespace {

// The folder below the user's data folder that holds the program's files.
constexpr const char* kDataFolderName = "tamsel";

// Null (unset), empty and relative values all count as not absolute, which sends
// ChooseProgramFiles on to its next choice.
bool IsAbsolute(const char* value) {
    return value != nullptr && fs::path(value).is_absolute();
}

// Makes `dir` and every missing parent with mode 0700; an existing folder is left as it is.
PrepareResult MakeFolders(const fs::path& dir) {
    // Builds the path one component at a time: for "/home/u/.local/share/tamsel" it tries "/",
    // "/home", "/home/u" and so on, passing over each one that fails with EEXIST.
    fs::path partial;
    for (const fs::path& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return {false, "mkdir " + partial.string() + ": " + std::strerror(errno)};
        }
    }
    std::error_code ec;
    // mkdir also gives EEXIST when a file, not a folder, holds the name, so the end result is
    // checked here.
    if (!fs::is_directory(dir, ec)) {
        return {false, dir.string() + " is not a folder"};
    }
    return {};
}

}  // namespace

fs::path ExecutableFolder() {
    std::error_code error;
    // /proc/self/exe is a link to the running executable, and its parent is the program folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        // Falls back to the current folder; if that also fails, the error form of current_path
        // gives an empty path.
        return fs::current_path(error);
    }
    return exe.parent_path();
}

ProgramFolderFacts ExamineProgramFolder(const fs::path& programDir) {
    ProgramFolderFacts facts;
    // The effective user's rights, as the kernel would judge a file creation there.
    facts.writable = ::faccessat(AT_FDCWD, programDir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    std::error_code ec;
    // Both parts must hold: a folder named bin without share/tamsel beside it is an ordinary copy.
    facts.installedTree = programDir.filename() == "bin" &&
                          fs::is_directory(programDir.parent_path() / "share" / "tamsel", ec);
    return facts;
}

ProgramFiles ChooseProgramFiles(const fs::path& programDir, const ProgramFolderFacts& facts,
                                const char* xdgDataHome, const char* home) {
    // A writable build folder gives ProgramFolder. A writable /opt/x/bin with /opt/x/share/tamsel
    // gives the user data folder, as does any folder the user cannot write.
    if (facts.writable && !facts.installedTree) {
        return {programDir, FilesPlace::ProgramFolder};
    }
    ProgramFiles files{{}, FilesPlace::UserDataFolder};
    // XDG_DATA_HOME wins when it is absolute. With "rel" there and HOME "/home/a", the folder is
    // /home/a/.local/share/tamsel.
    if (IsAbsolute(xdgDataHome)) {
        files.directory = fs::path(xdgDataHome) / kDataFolderName;
    } else if (IsAbsolute(home)) {
        files.directory = fs::path(home) / ".local" / "share" / kDataFolderName;
    }
    return files;
}

ProgramFiles LocateProgramFiles(const fs::path& programDir, const char* xdgDataHome,
                                const char* home) {
    return ChooseProgramFiles(programDir, ExamineProgramFolder(programDir), xdgDataHome, home);
}

fs::path DefaultConfigOf(const fs::path& programDir) {
    return programDir.parent_path() / "share" / "tamsel" / kConfigFileName;
}

PrepareResult PrepareProgramFiles(const ProgramFiles& files, const fs::path& defaultConfig) {
    if (files.place == FilesPlace::ProgramFolder) {
        return {};
    }
    // An empty directory means ChooseProgramFiles found no absolute base; this is reported rather
    // than made relative to the current folder.
    if (files.directory.empty()) {
        return {false, "neither XDG_DATA_HOME nor HOME names an absolute folder"};
    }
    if (auto made = MakeFolders(files.directory); !made.ok) {
        return made;
    }
    std::error_code ec;
    // An existing configuration is kept, so only a first start copies the default. An error from
    // exists counts as missing.
    if (fs::exists(ConfigFilePath(files.directory), ec)) {
        return {};
    }
    std::ifstream in(defaultConfig, std::ios::binary);
    // A default that is missing or cannot be opened is no failure; the folder is then left without
    // a configuration.
    if (!in) {
        return {};
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() is taken as a read failure.
    if (in.bad()) {
        return {false, "read " + defaultConfig.string() + " failed"};
    }
    // Writable by the user, whatever the installed file's bits are.
    const auto written = platform::ReplaceFileAtomically(
        files.directory / kConfigFileName, bytes, {.mode = fs::perms(0644), .followLinks = true});
    // The write's outcome and its detail pass straight through.
    return {written.ok(), written.detail};
}

}  // namespace tamsel::settings
