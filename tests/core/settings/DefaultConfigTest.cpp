// The default Config.ini that the build puts next to the program: the six favourite couriers
// in the program's own file form, written only where no configuration file exists.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/settings/ShortcutConfig.h"
#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

using test::G;
using test::TempDir;

// Runs the build's step on `dir`, as the build runs it next to the program.
void RunBuildStep(const std::filesystem::path& dir) {
    const std::string command = std::string("\"") + TAMSEL_CMAKE_COMMAND + "\" -DSOURCE=\"" +
                                TAMSEL_DEFAULT_CONFIG + "\" -DPROGRAM_DIR=\"" + dir.string() +
                                "\" -P \"" + TAMSEL_DEFAULT_CONFIG_SCRIPT + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(DefaultConfig, HoldsTheSixFavouritesAsTheProgramWritesThem) {
    TempDir dir;
    RunBuildStep(dir.path());
    const ShortcutCaptions expected{G("顺丰"), G("圆通"),   G("韵达"),
                                    G("中通"), G("宅急送"), G("申通")};
    EXPECT_EQ(LoadShortcutCaptions(dir.path()), expected);
    // Byte for byte what the settings window would save for these six.
    TempDir saved;
    ASSERT_TRUE(SaveShortcutCaptions(saved.path(), expected).ok());
    EXPECT_EQ(TempDir::ReadFile(dir / "Config.ini"), TempDir::ReadFile(saved / "Config.ini"));
}

TEST(DefaultConfig, NeverReplacesAnExistingFileInAnyLetterCase) {
    for (const char* name : {"Config.ini", "config.ini", "CONFIG.INI"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string own = G("[常用查询]\r\nButton1=德邦物流\r\n");
        TempDir::WriteFile(dir / name, own);
        RunBuildStep(dir.path());
        EXPECT_EQ(TempDir::ReadFile(dir / name), own);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "no second file beside it";
        EXPECT_EQ(LoadShortcutCaptions(dir.path())[0], G("德邦物流"));
    }
}

TEST(DefaultConfig, AnEmptyFileTheUserLeftStaysEmpty) {
    TempDir dir;
    TempDir::WriteFile(dir / "Config.ini", "");
    RunBuildStep(dir.path());
    EXPECT_EQ(TempDir::ReadFile(dir / "Config.ini"), "");
    EXPECT_EQ(LoadShortcutCaptions(dir.path()), ShortcutCaptions{});
}

}  // namespace
}  // namespace tamsel::settings
