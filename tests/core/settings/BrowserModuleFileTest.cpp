// The browser module is found from the program's folder: beside the program (a build tree, a
// portable copy), else in lib/tamsel/ of an installed tree.
#include "core/settings/BrowserModuleFile.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void MakeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    TempDir::WriteFile(file, "module");
}

TEST(BrowserModuleFile, BesideTheProgramOrInTheInstalledTree) {
    TempDir portable;
    MakeFile(portable / "tamsel-browser.so");
    EXPECT_EQ(BrowserModuleFile(portable.path()), portable / "tamsel-browser.so");

    TempDir installed;
    MakeFile(installed / "lib/tamsel/tamsel-browser.so");
    fs::create_directories(installed / "bin");
    EXPECT_EQ(BrowserModuleFile(installed / "bin"), installed / "lib/tamsel/tamsel-browser.so");

    // A copy beside the program comes first.
    MakeFile(installed / "bin/tamsel-browser.so");
    EXPECT_EQ(BrowserModuleFile(installed / "bin"), installed / "bin/tamsel-browser.so");
}

TEST(BrowserModuleFile, NothingWithoutARegularFile) {
    TempDir none;
    fs::create_directories(none / "bin");
    EXPECT_EQ(BrowserModuleFile(none / "bin"), std::nullopt);

    TempDir folder;  // a folder of that name is no module
    fs::create_directories(folder / "bin/tamsel-browser.so");
    fs::create_directories(folder / "lib/tamsel/tamsel-browser.so");
    EXPECT_EQ(BrowserModuleFile(folder / "bin"), std::nullopt);
}

}  // namespace
}  // namespace tamsel::settings
