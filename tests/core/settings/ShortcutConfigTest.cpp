/*
 * Checks the shortcut configuration: its GBK texts and key names, and how the one configuration
 * file is found whatever its letter case. It also checks how the six Button keys of the shortcut
 * section are loaded and saved. Loading and saving both go to the file ConfigFilePath picks, and a
 * save keeps other sections. A load after a save therefore returns exactly what was saved.
 */
#include "core/settings/ShortcutConfig.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;
using test::G;
using test::TempDir;

// G turns each UTF-8 literal into GBK bytes, so these compare byte for byte. Keys are numbered
// from 1.
TEST(ShortcutConfig, TextsAreTheRightGbkBytes) {
    EXPECT_EQ(kShortcutSection, G("常用查询"));
    EXPECT_EQ(kShortcutsSavedMessage, G("恭喜,配置设置成功！"));
    EXPECT_EQ(kShortcutsNotSavedMessage, G("配置保存失败，请检查程序目录是否可写！"));
    EXPECT_EQ(ShortcutKey(1), "Button1");
    EXPECT_EQ(ShortcutKey(6), "Button6");
}

TEST(ShortcutConfig, OneFileIsReadAndWrittenWhateverItsLetterCase) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string expected;
    };
    // With no match, Config.ini is the name to use, and an exact Config.ini wins over other cases.
    // Given only config.ini and CONFIG.INI, CONFIG.INI is expected. Names merely containing
    // Config.ini do not match, and neither does a folder.
    const Case cases[] = {
        {{}, {}, "Config.ini"},
        {{"config.ini"}, {}, "config.ini"},
        {{"CONFIG.INI"}, {}, "CONFIG.INI"},
        {{"config.ini", "Config.ini"}, {}, "Config.ini"},
        {{"config.ini", "CONFIG.INI"}, {}, "CONFIG.INI"},
        {{"Config.ini.bak", "MyConfig.ini"}, {}, "Config.ini"},
        {{}, {"config.ini"}, "Config.ini"},  // a folder is no configuration file
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& name : c.files) {
            TempDir::WriteFile(dir / name, "");
        }
        for (const auto& name : c.folders) {
            fs::create_directory(dir / name);
        }
        EXPECT_EQ(ConfigFilePath(dir.path()), dir / c.expected) << c.expected;
    }
}

TEST(ShortcutConfig, WithoutAFileAllCaptionsAreEmpty) {
    TempDir dir;
    EXPECT_EQ(LoadShortcutCaptions(dir.path()), ShortcutCaptions{});
}

// Key names match in any letter case, and values lose the spaces around them: "BUTTON2 = 圆通 "
// gives 圆通. Button1 of another section, Button7, and the missing keys 3 and 5 are ignored or left
// empty.
TEST(ShortcutConfig, LoadsTheSixKeysOfTheSection) {
    TempDir dir;
    TempDir::WriteFile(dir / "Config.ini",
                       G("[其它]\r\nButton1=错\r\n[常用查询]\r\nbutton1=顺丰\r\nBUTTON2 = 圆通 \r\n"
                         "Button4=\r\nButton6=申通\r\nButton7=多余\r\n"));
    EXPECT_EQ(LoadShortcutCaptions(dir.path()),
              (ShortcutCaptions{G("顺丰"), G("圆通"), "", "", "", G("申通")}));
}

// Every one of the six keys is written, an empty caption included, in order with CRLF line ends.
TEST(ShortcutConfig, SavesAllSixKeysInOrder) {
    TempDir dir;
    const ShortcutCaptions captions{G("顺丰"), "", G("韵达"), G("中通"), G("宅急送"), G("申通")};
    const auto result = SaveShortcutCaptions(dir.path(), captions);
    ASSERT_TRUE(result.ok()) << result.detail;
    EXPECT_EQ(TempDir::ReadFile(dir / "Config.ini"),
              G("[常用查询]\r\nButton1=顺丰\r\nButton2=\r\nButton3=韵达\r\nButton4=中通\r\n"
                "Button5=宅急送\r\nButton6=申通\r\n"));
    EXPECT_EQ(LoadShortcutCaptions(dir.path()), captions);
}

// The save rewrites CONFIG.INI in place, replacing Button1 and keeping the later section, and adds
// no file of another letter case.
TEST(ShortcutConfig, SavesIntoTheExistingFileOfAnotherLetterCase) {
    TempDir dir;
    TempDir::WriteFile(dir / "CONFIG.INI", G("[常用查询]\r\nButton1=圆通\r\n[其它]\r\nk=v\r\n"));
    const ShortcutCaptions captions{G("顺丰"), "2", "3", "4", "5", "6"};
    ASSERT_TRUE(SaveShortcutCaptions(dir.path(), captions).ok());
    EXPECT_FALSE(fs::exists(dir / "Config.ini"));
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
    EXPECT_EQ(TempDir::ReadFile(dir / "CONFIG.INI"),
              G("[常用查询]\r\nButton1=顺丰\r\nButton2=2\r\nButton3=3\r\nButton4=4\r\n"
                "Button5=5\r\nButton6=6\r\n[其它]\r\nk=v\r\n"));
    EXPECT_EQ(LoadShortcutCaptions(dir.path()), captions);
}

// The target folder does not exist, so writing fails and the status reports WriteFailed.
TEST(ShortcutConfig, ASaveThatCannotWriteSaysSo) {
    TempDir dir;
    const auto result = SaveShortcutCaptions(dir / "missing", ShortcutCaptions{});
    EXPECT_EQ(result.status, ProfileStatus::WriteFailed);
}

}  // namespace
}  // namespace tamsel::settings
