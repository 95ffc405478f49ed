// Moving an unpacked update into the program directory: all of it, or nothing.
#include "updater/StagedInstall.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZipBuilder.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class StagedInstallTest : public testing::Test {
  protected:
    StagedInstallTest() {
        fs::create_directories(program);
        fs::create_directories(staged);
        fs::create_directories(aside);
        TempDir::WriteFile(program / "tamsel", "old program");
        TempDir::WriteFile(program / "Date.edb", "history");
        fs::create_directories(program / "icons");
        TempDir::WriteFile(program / "icons/tamsel.png", "old icon");
    }

    // Stages `files` (name, contents) and returns their entries, folders first as unpacked.
    std::vector<ArchiveEntry> Stage(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<ArchiveEntry> entries;
        for (const auto& [name, contents] : files) {
            fs::create_directories((staged / name).parent_path());
            TempDir::WriteFile(staged / name, contents);
            ArchiveEntry entry;
            entry.name = name;
            entry.size = contents.size();
            entries.push_back(entry);
        }
        return entries;
    }

    TempDir dir;
    fs::path program = dir / "program dir";
    fs::path staged = dir / "staged";
    fs::path aside = dir / "aside";
};

TEST_F(StagedInstallTest, ReplacesAndAddsFiles) {
    const auto entries = Stage({{"tamsel", "new program"},
                                {"icons/tamsel.png", "new icon"},
                                {"images/contact.gif", "gif"}});
    const InstallResult result = MoveIntoPlace(entries, staged, program, aside);
    ASSERT_TRUE(result.ok) << result.entry << " " << result.detail;
    EXPECT_EQ(TempDir::ReadFile(program / "tamsel"), "new program");
    EXPECT_EQ(TempDir::ReadFile(program / "icons/tamsel.png"), "new icon");
    EXPECT_EQ(TempDir::ReadFile(program / "images/contact.gif"), "gif");
    EXPECT_EQ(TempDir::ReadFile(program / "Date.edb"), "history");
    // The replaced files went aside.
    EXPECT_EQ(TempDir::ReadFile(aside / "tamsel"), "old program");
}

// A folder of the program directory that is a link to elsewhere is never written through.
TEST_F(StagedInstallTest, RefusesToWriteThroughALinkedFolder) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, program / "images");
    const auto before = test::ListingWithHashes(program);
    const auto entries = Stage({{"tamsel", "new"}, {"images/contact.gif", "gif"}});
    const auto staging = test::ListingWithHashes(staged);

    const InstallResult result = MoveIntoPlace(entries, staged, program, aside);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.blocked);
    EXPECT_EQ(result.entry, "images/contact.gif");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(test::ListingWithHashes(program), before);
    EXPECT_EQ(test::ListingWithHashes(staged), staging);
}

TEST_F(StagedInstallTest, RefusesAFileWhereAFolderStands) {
    const auto entries = Stage({{"icons", "a file now"}});
    const InstallResult result = MoveIntoPlace(entries, staged, program, aside);
    EXPECT_TRUE(result.blocked);
    EXPECT_EQ(TempDir::ReadFile(program / "icons/tamsel.png"), "old icon");
}

// A move that fails half-way is undone: the files already moved go back, the replaced ones
// return, the folders made are removed.
TEST_F(StagedInstallTest, UndoesEverythingWhenAMoveFails) {
    const auto before = test::ListingWithHashes(program);
    auto entries = Stage({{"tamsel", "new program"}, {"newdir/readme", "r"}, {"zzz", "z"}});
    fs::remove(staged / "zzz");  // the last move will fail

    const InstallResult result = MoveIntoPlace(entries, staged, program, aside);

    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.blocked);
    EXPECT_EQ(result.entry, "zzz");
    EXPECT_EQ(test::ListingWithHashes(program), before);
    EXPECT_EQ(TempDir::ReadFile(staged / "tamsel"), "new program");
}

}  // namespace
}  // namespace tamsel::updater
