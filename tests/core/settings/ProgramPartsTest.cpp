// The program's private parts are found from the program's folder: beside the program (a build
// tree, a portable copy), else in lib/tamsel/ of an installed tree.
#include "core/settings/ProgramParts.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void MakeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    TempDir::WriteFile(file, "part");
}

struct Part {
    const char* name;  // of the test
    const char* file;
    std::optional<fs::path> (*find)(const fs::path&);
};

class ProgramPartFile : public testing::TestWithParam<Part> {};

TEST_P(ProgramPartFile, BesideTheProgramOrInTheInstalledTree) {
    const fs::path name = GetParam().file;
    TempDir portable;
    MakeFile(portable / name);
    EXPECT_EQ(GetParam().find(portable.path()), portable / name);

    TempDir installed;
    MakeFile(installed / "lib/tamsel" / name);
    fs::create_directories(installed / "bin");
    EXPECT_EQ(GetParam().find(installed / "bin"), installed / "lib/tamsel" / name);

    // A copy beside the program comes first.
    MakeFile(installed / "bin" / name);
    EXPECT_EQ(GetParam().find(installed / "bin"), installed / "bin" / name);
}

TEST_P(ProgramPartFile, NothingWithoutARegularFile) {
    const fs::path name = GetParam().file;
    TempDir none;
    fs::create_directories(none / "bin");
    EXPECT_EQ(GetParam().find(none / "bin"), std::nullopt);

    TempDir folder;  // a folder of that name is no part
    fs::create_directories(folder / "bin" / name);
    fs::create_directories(folder / "lib/tamsel" / name);
    EXPECT_EQ(GetParam().find(folder / "bin"), std::nullopt);

    // The other part's file is not this one.
    TempDir other;
    MakeFile(other / "bin/tamsel-other");
    EXPECT_EQ(GetParam().find(other / "bin"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Parts, ProgramPartFile,
                         testing::Values(Part{"BrowserModule", "tamsel-browser.so",
                                              &BrowserModuleFile},
                                         Part{"FetchHelper", "tamsel-fetch", &FetchHelperFile}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamsel::settings
