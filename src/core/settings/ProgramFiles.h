#pragma once
// Where the program keeps its files (Config.ini, Date.edb, Date.edt).
//
// A copy whose folder it may write (a portable copy, a build tree) keeps them next to its
// executable, as it always has, and the updater it carries updates it. An installed copy
// never writes next to its executable: its folder is not writable, or it is an installed tree
// (a folder bin/ with share/tamsel/ beside it, which even root must leave to the package
// manager). It keeps its files in the user's data folder, $XDG_DATA_HOME/tamsel
// (~/.local/share/tamsel when XDG_DATA_HOME is unset, empty or not absolute), made at its
// first start with the default Config.ini of the installed tree.
//
// An installed tree is relocatable: every part is found from the executable's folder.
//   bin/tamsel, bin/tamsel-history
//   lib/tamsel/tamsel-vendor-service     the demo vendor service (see DemoVendor.h)
//   share/tamsel/Config.ini              the default configuration

#include <filesystem>
#include <string>

#include "core/settings/UpdateCheck.h"

namespace tamsel::settings {

enum class FilesPlace {
    ProgramFolder,   // next to the executable
    UserDataFolder,  // in the user's data folder
};

struct ProgramFiles {
    // Empty when the files belong in the user's data folder but neither XDG_DATA_HOME nor
    // HOME names an absolute folder.
    std::filesystem::path directory;
    FilesPlace place = FilesPlace::ProgramFolder;
};

// The folder of the running executable (/proc/self/exe); the current folder when that cannot
// be read.
std::filesystem::path ExecutableFolder();

// What the choice depends on, as ExamineProgramFolder finds it.
struct ProgramFolderFacts {
    bool writable = false;       // this user may create files in the folder
    bool installedTree = false;  // the folder is bin/ of an installed tree
};

// Looks at the folder without writing anything into it: writable as the kernel's access check
// for this user says (a read-only mount is not writable, not even for root).
ProgramFolderFacts ExamineProgramFolder(const std::filesystem::path& programDir);

// Next to the executable only when its folder is writable and not an installed tree. Either
// environment value may be null.
ProgramFiles ChooseProgramFiles(const std::filesystem::path& programDir,
                                const ProgramFolderFacts& facts, const char* xdgDataHome,
                                const char* home);

// ExamineProgramFolder and ChooseProgramFiles together, for the program and its tools.
ProgramFiles LocateProgramFiles(const std::filesystem::path& programDir, const char* xdgDataHome,
                                const char* home);

// The default Config.ini of the installed tree around `programDir`: share/tamsel/Config.ini.
std::filesystem::path DefaultConfigOf(const std::filesystem::path& programDir);

// A copy next to its files is updated by the updater it carries; an installed copy, whose folder
// the program never writes, by the system's package manager.
inline UpdateRoute UpdateRouteOf(const ProgramFiles& files) {
    return files.place == FilesPlace::ProgramFolder ? UpdateRoute::Updater
                                                    : UpdateRoute::PackageManager;
}

struct PrepareResult {
    bool ok = true;
    std::string detail;  // what failed, for the developer
};

// Readies a user data folder for the first start: makes it (and missing parents, mode 0700 as
// the user's data folders are) and copies `defaultConfig` into it unless it holds a
// configuration file already, in any letter case; a user's file is never replaced. The
// history files come from their empty images at start-up, as in every folder. Nothing is done
// for a program folder (the build puts the default configuration there). A missing default
// configuration is no failure: the buttons then start empty.
PrepareResult PrepareProgramFiles(const ProgramFiles& files,
                                  const std::filesystem::path& defaultConfig);

}  // namespace tamsel::settings
