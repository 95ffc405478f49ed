// Moving an unpacked update into the program directory: all of it, or nothing, also when the
// process is killed at any step of the move, or of the recovery after it.
#include "updater/StagedInstall.h"

#include <gtest/gtest.h>

#include "support/CrashAt.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "updater/InterruptedUpdate.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Files = std::vector<std::pair<std::string, std::string>>;

// Stages `files` (name, contents) in the staging folder and returns their entries.
std::vector<ArchiveEntry> Stage(const StagingFolder& staging, const Files& files) {
    std::vector<ArchiveEntry> entries;
    for (const auto& [name, contents] : files) {
        fs::create_directories((staging.Files() / name).parent_path());
        TempDir::WriteFile(staging.Files() / name, contents);
        ArchiveEntry entry;
        entry.name = name;
        entry.size = contents.size();
        entries.push_back(entry);
    }
    return entries;
}

// The updater's own folders left in the program directory.
std::vector<std::string> StagingFoldersIn(const fs::path& program) {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(program)) {
        if (IsStagingName(item.path().filename().string())) {
            found.push_back(item.path().filename().string());
        }
    }
    return found;
}

// The program directory's files, without the updater's own folders.
std::map<std::string, std::string> ProgramFiles(const fs::path& program) {
    std::map<std::string, std::string> listing = test::ListingWithHashes(program);
    std::erase_if(listing, [](const auto& item) { return IsStagingName(item.first); });
    return listing;
}

class StagedInstallTest : public testing::Test {
  protected:
    StagedInstallTest() { SeedProgram(); }

    // The program directory as the old version left it.
    void SeedProgram() {
        fs::remove_all(program);
        fs::create_directories(program / "icons");
        TempDir::WriteFile(program / "tamsel", "old program");
        TempDir::WriteFile(program / "Date.edb", "history");
        TempDir::WriteFile(program / "icons/tamsel.png", "old icon");
    }

    StagingFolder NewStaging() {
        std::string error;
        std::optional<StagingFolder> staging = StagingFolder::Create(program, error);
        EXPECT_TRUE(staging) << error;
        return std::move(*staging);
    }

    TempDir dir;
    fs::path program = dir / "program dir";
};

TEST_F(StagedInstallTest, ReplacesAndAddsFiles) {
    StagingFolder staging = NewStaging();
    const auto entries = Stage(staging, {{"tamsel", "new program"},
                                         {"icons/tamsel.png", "new icon"},
                                         {"images/contact.gif", "gif"}});
    const InstallResult result = MoveIntoPlace(entries, staging, program);
    ASSERT_TRUE(result.ok) << result.entry << " " << result.detail;
    EXPECT_EQ(TempDir::ReadFile(program / "tamsel"), "new program");
    EXPECT_EQ(TempDir::ReadFile(program / "icons/tamsel.png"), "new icon");
    EXPECT_EQ(TempDir::ReadFile(program / "images/contact.gif"), "gif");
    EXPECT_EQ(TempDir::ReadFile(program / "Date.edb"), "history");
    // The replaced files went aside, and the list of moves was written before any move.
    EXPECT_EQ(TempDir::ReadFile(staging.Replaced() / "tamsel"), "old program");
    EXPECT_NE(TempDir::ReadFile(staging.Moves()).find("file 18 images/contact.gif\n"),
              std::string::npos);
    EXPECT_TRUE(staging.Remove());
    EXPECT_TRUE(StagingFoldersIn(program).empty());
}

// A folder of the program directory that is a link to elsewhere is never written through.
TEST_F(StagedInstallTest, RefusesToWriteThroughALinkedFolder) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, program / "images");
    StagingFolder staging = NewStaging();
    const auto entries = Stage(staging, {{"tamsel", "new"}, {"images/contact.gif", "gif"}});
    const auto before = ProgramFiles(program);

    const InstallResult result = MoveIntoPlace(entries, staging, program);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.blocked);
    EXPECT_EQ(result.entry, "images/contact.gif");
    EXPECT_EQ(result.target, (program / "images").string());
    EXPECT_EQ(result.reason, "不是文件夹");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(ProgramFiles(program), before);
    EXPECT_FALSE(fs::exists(staging.Moves()));  // refused before the list
}

TEST_F(StagedInstallTest, RefusesAFileWhereAFolderStands) {
    StagingFolder staging = NewStaging();
    const auto entries = Stage(staging, {{"icons", "a file now"}});
    const InstallResult result = MoveIntoPlace(entries, staging, program);
    EXPECT_TRUE(result.blocked);
    EXPECT_EQ(result.reason, "是文件夹");
    EXPECT_EQ(TempDir::ReadFile(program / "icons/tamsel.png"), "old icon");
}

// A move that fails half-way is undone: the files already moved go back, the replaced ones
// return, the folders made are removed.
TEST_F(StagedInstallTest, UndoesEverythingWhenAMoveFails) {
    StagingFolder staging = NewStaging();
    const auto entries =
        Stage(staging, {{"tamsel", "new program"}, {"newdir/readme", "r"}, {"zzz", "z"}});
    fs::remove(staging.Files() / "zzz");  // the last move will fail
    const auto before = ProgramFiles(program);

    const InstallResult result = MoveIntoPlace(entries, staging, program);

    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.blocked);
    EXPECT_TRUE(result.restored);
    EXPECT_EQ(result.entry, "zzz");
    EXPECT_EQ(ProgramFiles(program), before);
    EXPECT_EQ(TempDir::ReadFile(staging.Files() / "tamsel"), "new program");
    EXPECT_TRUE(fs::exists(staging.UndoMark()));
}

// A staging folder that a running updater holds is left alone by a start of the program.
TEST_F(StagedInstallTest, RecoveryLeavesAStagingFolderInUseAlone) {
    StagingFolder staging = NewStaging();
    Stage(staging, {{"tamsel", "new program"}});
    const RecoveryReport report = RecoverInterruptedUpdates(program);
    EXPECT_EQ(report.inUse, 1);
    EXPECT_EQ(report.removed, 0);
    EXPECT_TRUE(fs::exists(staging.Files() / "tamsel"));
}

// What an updater killed at `step` of its install leaves, after the next starts (themselves
// killed after each change they make) have recovered it.
struct KillCase {
    const char* what;
    Files staged;
    std::vector<std::string> notStaged;  // entries whose file is missing: their move fails
    bool installs;                       // whether the install, left alone, succeeds
};

class KilledInstallTest : public StagedInstallTest, public testing::WithParamInterface<KillCase> {
  protected:
    // The install as the updater runs it, in a process of its own.
    void Install(const test::ChangeHook& hook) {
        std::string error;
        std::optional<StagingFolder> staging = StagingFolder::Create(program, error);
        if (!staging) {
            return;
        }
        std::vector<ArchiveEntry> entries = Stage(*staging, GetParam().staged);
        for (const std::string& name : GetParam().notStaged) {
            entries.push_back({.index = 0, .name = name});
        }
        const InstallResult result = MoveIntoPlace(entries, *staging, program, hook);
        if (result.ok || result.restored) {
            staging->Remove(hook);
        } else {
            staging->Keep();
        }
    }
};

TEST_P(KilledInstallTest, LeavesTheOldOrTheNewFilesAndNoStagingFolder) {
    const auto work = [this](const test::ChangeHook& hook) { Install(hook); };
    const auto oldFiles = test::ListingWithHashes(program);
    ASSERT_FALSE(test::RunKilledAt(work, -1));
    const auto newFiles = test::ListingWithHashes(program);
    ASSERT_TRUE(StagingFoldersIn(program).empty());
    if (GetParam().installs) {
        ASSERT_NE(newFiles, oldFiles);
    } else {
        ASSERT_EQ(newFiles, oldFiles);
    }

    int step = 0;
    for (; step < 200; ++step) {
        SeedProgram();
        if (!test::RunKilledAt(work, step)) {
            break;  // the install had fewer steps
        }
        const int recoveryKills = test::RunKilledAfterEachChange(
            [this](const test::ChangeHook& hook) { RecoverInterruptedUpdates(program, hook); });
        SCOPED_TRACE("killed at step " + std::to_string(step) + ", the recovery " +
                     std::to_string(recoveryKills) + " times");
        EXPECT_TRUE(StagingFoldersIn(program).empty());
        const auto after = test::ListingWithHashes(program);
        // Before the list of moves is written (step 0) nothing has moved; once it is, every new
        // file is staged and the install is finished.
        EXPECT_EQ(after, step == 0 || !GetParam().installs ? oldFiles : newFiles);
    }
    EXPECT_GT(step, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Installs, KilledInstallTest,
    testing::Values(KillCase{"ReplacingAndAdding",
                             {{"tamsel", "new program"},
                              {"icons/tamsel.png", "new icon"},
                              {"images/new/contact.gif", "gif"},
                              {"说明.txt", "readme"}},
                             {},
                             true},
                    // The last move fails: the install is undone, and so is a kill during it.
                    KillCase{"FailingAtTheLastMove",
                             {{"tamsel", "new program"}, {"images/contact.gif", "gif"}},
                             {"zzz"},
                             false}),
    [](const auto& info) { return std::string(info.param.what); });

// Older updaters kept no list: a file they left in "replaced/" goes back where its place is
// free, before the staging folder goes.
TEST_F(StagedInstallTest, RecoveryPutsBackReplacedFilesOfAStagingFolderWithoutList) {
    const fs::path left = program / ".tamsel-update-Ab12Cd";
    fs::create_directories(left / "replaced/icons");
    fs::create_directories(left / "files");
    fs::rename(program / "icons/tamsel.png", left / "replaced/icons/tamsel.png");
    TempDir::WriteFile(left / "replaced/tamsel", "older program");  // its place is taken

    const RecoveryReport report = RecoverInterruptedUpdates(program);

    EXPECT_EQ(report.removed, 1);
    EXPECT_EQ(TempDir::ReadFile(program / "icons/tamsel.png"), "old icon");
    EXPECT_EQ(TempDir::ReadFile(program / "tamsel"), "old program");
    EXPECT_TRUE(StagingFoldersIn(program).empty());
}

}  // namespace
}  // namespace tamsel::updater
