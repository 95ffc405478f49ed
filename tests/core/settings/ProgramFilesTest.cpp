// Where the program's files live: next to the executable for a copy whose folder it may write,
// in the user's data folder for an installed copy, and how that folder is readied at the first
// start.
#include "core/settings/ProgramFiles.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings/ShortcutConfig.h"
#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;
using test::G;
using test::TempDir;

// One row of the choice table. The case names read the first flag of the folder facts as writable
// and the second as an installed tree. In the environment fields, nullptr stands for an unset
// variable and "" for a set but empty one.
struct ChoiceCase {
    const char* name;
    ProgramFolderFacts facts;
    const char* xdgDataHome;
    const char* home;
    FilesPlace place;
    // The expected folder, where "" means the empty path: no folder could be chosen.
    const char* directory;
};

class ChooseProgramFilesTest : public testing::TestWithParam<ChoiceCase> {};

// Every row uses the same executable folder, /opt/t/bin. The expected directory is therefore
// either that folder itself or one built from the environment alone. The update route is checked
// on every row too: a program folder is updated by the updater, anything else by the package
// manager.
TEST_P(ChooseProgramFilesTest, PicksTheFolder) {
    const ChoiceCase& c = GetParam();
    const ProgramFiles files = ChooseProgramFiles("/opt/t/bin", c.facts, c.xdgDataHome, c.home);
    EXPECT_EQ(files.place, c.place);
    EXPECT_EQ(files.directory, fs::path(c.directory));
    EXPECT_EQ(UpdateRouteOf(files), c.place == FilesPlace::ProgramFolder
                                        ? UpdateRoute::Updater
                                        : UpdateRoute::PackageManager);
}

// Traced rows: XdgUnset with home /home/u falls back to /home/u/.local/share/tamsel. XdgRelative
// gives the same path, because the relative "data" is passed over. RelativeHome, with no usable
// absolute base, gives an empty directory yet still UserDataFolder. The lambda names each instance
// after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseProgramFilesTest,
    testing::Values(
        // A portable copy or a build tree: next to the executable, whatever the environment.
        ChoiceCase{"WritableFolder",
                   {true, false},
                   "/x/data",
                   "/home/u",
                   FilesPlace::ProgramFolder,
                   "/opt/t/bin"},
        ChoiceCase{"WritableWithoutEnvironment",
                   {true, false},
                   nullptr,
                   nullptr,
                   FilesPlace::ProgramFolder,
                   "/opt/t/bin"},
        // An installed copy: the user's data folder.
        ChoiceCase{"ReadOnlyFolder",
                   {false, false},
                   "/x/data",
                   "/home/u",
                   FilesPlace::UserDataFolder,
                   "/x/data/tamsel"},
        ChoiceCase{"XdgUnset",
                   {false, false},
                   nullptr,
                   "/home/u",
                   FilesPlace::UserDataFolder,
                   "/home/u/.local/share/tamsel"},
        ChoiceCase{"XdgEmpty",
                   {false, true},
                   "",
                   "/home/u",
                   FilesPlace::UserDataFolder,
                   "/home/u/.local/share/tamsel"},
        ChoiceCase{"XdgRelative",
                   {false, false},
                   "data",
                   "/home/u",
                   FilesPlace::UserDataFolder,
                   "/home/u/.local/share/tamsel"},
        // An installed tree that root (or anyone) could write stays the package manager's.
        ChoiceCase{"WritableInstalledTree",
                   {true, true},
                   "/x/data",
                   "/root",
                   FilesPlace::UserDataFolder,
                   "/x/data/tamsel"},
        // Nowhere to go: no folder at all, never the program's own.
        ChoiceCase{
            "NoEnvironment", {false, false}, nullptr, nullptr, FilesPlace::UserDataFolder, ""},
        ChoiceCase{
            "RelativeHome", {false, false}, nullptr, "home/u", FilesPlace::UserDataFolder, ""}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// installedTree needs both a folder named bin and share/tamsel under its parent. tools sits in the
// same tree after share/tamsel exists and still is not one. writable holds because this process
// made the folder.
TEST(ExamineProgramFolder, TellsAnInstalledTreeByShareTamselBesideBin) {
    TempDir root;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "tools");
    EXPECT_FALSE(ExamineProgramFolder(root / "bin").installedTree) << "no share/tamsel yet";
    fs::create_directories(root / "share" / "tamsel");
    EXPECT_TRUE(ExamineProgramFolder(root / "bin").installedTree);
    EXPECT_FALSE(ExamineProgramFolder(root / "tools").installedTree) << "not a bin folder";
    EXPECT_TRUE(ExamineProgramFolder(root / "bin").writable);
}

// Runs ExamineProgramFolder(dir).writable as the unprivileged user nobody (65534) when this
// test runs as root, who may write every folder; as itself otherwise.
bool WritableForUnprivileged(const fs::path& dir) {
    // A user other than root already has an ordinary user's rights, so the folder is examined in
    // place.
    if (::geteuid() != 0) {
        return ExamineProgramFolder(dir).writable;
    }
    // Root passes every write check, so the check runs in a forked child that becomes uid/gid
    // 65534. Supplementary groups and gid are dropped before setuid, since once the uid is dropped
    // the child could no longer change them. The child exits 1 for writable, 0 for not writable,
    // and 3 if dropping rights failed.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        ::_exit(ExamineProgramFolder(dir).writable ? 1 : 0);
    }
    // Only exit codes 0 and 1 pass the expectation. The 3 from a failed drop, or an abnormal end,
    // fails the test and counts as not writable.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "the check as nobody failed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The modes are set explicitly so the umask cannot change them. root is 0755 so nobody can reach
// the subfolders. 0555 denies writing and 0777 allows it. A folder that does not exist is expected
// to report not writable.
TEST(ExamineProgramFolder, AFolderTheUserMayNotWriteIsNotWritable) {
    TempDir root;
    fs::permissions(root.path(), fs::perms(0755));
    const fs::path readOnly = root / "read-only";
    const fs::path open = root / "open";
    fs::create_directories(readOnly);
    fs::create_directories(open);
    fs::permissions(readOnly, fs::perms(0555));
    fs::permissions(open, fs::perms(0777));
    EXPECT_FALSE(WritableForUnprivileged(readOnly));
    EXPECT_TRUE(WritableForUnprivileged(open));
    EXPECT_FALSE(WritableForUnprivileged(root / "missing"));
}

// The default file is looked for in the executable folder's parent: /opt/x/bin gives
// /opt/x/share/tamsel/Config.ini.
TEST(DefaultConfigOf, IsShareTamselOfTheTree) {
    EXPECT_EQ(DefaultConfigOf("/usr/bin"), fs::path("/usr/share/tamsel/Config.ini"));
    EXPECT_EQ(DefaultConfigOf("/opt/x/bin"), fs::path("/opt/x/share/tamsel/Config.ini"));
}

// home stands for the user's home folder and defaults for the installed share folder. InData names
// the user data folder under home, which does not exist until a test prepares it.
class PrepareProgramFilesTest : public testing::Test {
  protected:
    PrepareProgramFilesTest() {
        TempDir::WriteFile(defaults / "Config.ini", own);
        fs::permissions(defaults / "Config.ini", fs::perms(0444));  // as installed, read-only
    }
    ProgramFiles InData() const {
        return {home / ".local" / "share" / "tamsel", FilesPlace::UserDataFolder};
    }

    TempDir home;
    TempDir defaults;
    // GBK bytes with CRLF line ends, in the form LoadShortcutCaptions reads.
    const std::string own = G("[常用查询]\r\nButton1=顺丰\r\n");
};

// Every folder from .local down is expected to be made with mode 0700, so only the owner may
// enter, read or write it. Masking with 0777 drops the file-type bits before comparing. The save
// succeeding shows the copy is writable even though the default was 0444.
TEST_F(PrepareProgramFilesTest, AFirstStartMakesThePrivateFolderWithTheDefaultConfiguration) {
    const ProgramFiles files = InData();
    const auto result = PrepareProgramFiles(files, defaults / "Config.ini");
    ASSERT_TRUE(result.ok) << result.detail;
    for (const fs::path& dir : {home / ".local", home / ".local" / "share", files.directory}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0) << dir;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }
    EXPECT_EQ(TempDir::ReadFile(files.directory / "Config.ini"), own);
    EXPECT_EQ(LoadShortcutCaptions(files.directory)[0], G("顺丰"));
    // The copy is the user's to change, unlike the installed file.
    EXPECT_TRUE(SaveShortcutCaptions(files.directory, {G("申通")}).ok());
    // The history files come from the start-up, not from here.
    EXPECT_FALSE(fs::exists(files.directory / "Date.edb"));
}

// A configuration already present under any letter case counts as the user's. After preparing, the
// folder must hold that one file only, so no Config.ini was added beside config.ini. A fresh
// folder is used for each name so the rounds cannot see each other.
TEST_F(PrepareProgramFilesTest, NeverReplacesTheUsersConfigurationInAnyLetterCase) {
    for (const char* name : {"Config.ini", "config.ini", "CONFIG.INI"}) {
        SCOPED_TRACE(name);
        TempDir data;
        const std::string users = G("[常用查询]\r\nButton1=德邦物流\r\n");
        TempDir::WriteFile(data / name, users);
        const auto result =
            PrepareProgramFiles({data.path(), FilesPlace::UserDataFolder}, defaults / "Config.ini");
        ASSERT_TRUE(result.ok) << result.detail;
        EXPECT_EQ(TempDir::ReadFile(data / name), users);
        EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), {}), 1);
    }
}

// A missing default file is no error: the folder is still made, and nothing is put in it.
TEST_F(PrepareProgramFilesTest, WithoutADefaultTheFolderIsMadeAndStaysEmpty) {
    const ProgramFiles files = InData();
    const auto result = PrepareProgramFiles(files, defaults / "missing.ini");
    ASSERT_TRUE(result.ok) << result.detail;
    EXPECT_TRUE(fs::is_directory(files.directory));
    EXPECT_TRUE(fs::is_empty(files.directory));
}

// For a program folder, nothing is copied there even though the default file exists.
TEST_F(PrepareProgramFilesTest, AProgramFolderIsLeftAlone) {
    TempDir program;
    ASSERT_TRUE(
        PrepareProgramFiles({program.path(), FilesPlace::ProgramFolder}, defaults / "Config.ini")
            .ok);
    EXPECT_TRUE(fs::is_empty(program.path()));
}

// A path under a regular file cannot be made, and the detail names the blocking file. An empty
// directory, as ChooseProgramFiles gives when no environment is usable, fails with a detail that
// mentions HOME. The default path is left empty because neither case gets as far as copying.
TEST_F(PrepareProgramFilesTest, FailsClearlyWhenTheFolderCannotBeMade) {
    TempDir::WriteFile(home / "file", "x");
    const auto inFile =
        PrepareProgramFiles({home / "file" / "tamsel", FilesPlace::UserDataFolder}, {});
    EXPECT_FALSE(inFile.ok);
    EXPECT_NE(inFile.detail.find("file"), std::string::npos) << inFile.detail;
    const auto nowhere = PrepareProgramFiles({{}, FilesPlace::UserDataFolder}, {});
    EXPECT_FALSE(nowhere.ok);
    EXPECT_NE(nowhere.detail.find("HOME"), std::string::npos) << nowhere.detail;
}

// The test binary is expected to be named settings_test and to lie in the folder ExecutableFolder
// reports.
TEST(ExecutableFolder, IsTheFolderOfTheRunningTest) {
    const fs::path folder = ExecutableFolder();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(fs::exists(folder / "settings_test"));
}

}  // namespace
}  // namespace tamsel::settings
