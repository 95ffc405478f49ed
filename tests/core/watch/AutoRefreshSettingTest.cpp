// The 自动刷新 setting under the program's key of a temporary hive.
#include <gtest/gtest.h>

#include "core/settings/ProgramKey.h"
#include "core/watch/AutoRefreshSetting.h"
#include "core/web/TestEventLoop.h"
#include "support/TempDir.h"

namespace tamsel::watch {
namespace {

// The setting is on by default; writing false stores a four-byte hex(4) zero under the program
// key, and writing true reads back as the number 1.
TEST(AutoRefreshSettingTest, OnUntilTurnedOffAndRememberedInTheHive) {
    test::TempDir dir;
    test::TestEventLoop events;
    const auto hive = dir / "tamsel" / "registry.reg";
    util::RegistryAccess registry(hive, events);
    EXPECT_TRUE(ReadAutoRefresh(registry));       // no hive at all
    // Reading with nothing stored must leave the file system untouched, creating neither the
    // folder nor the hive.
    EXPECT_FALSE(std::filesystem::exists(hive));  // and reading made none

    ASSERT_TRUE(WriteAutoRefresh(registry, false));
    EXPECT_FALSE(ReadAutoRefresh(registry));
    const std::string text = test::TempDir::ReadFile(hive);
    // The hive is plain text, so substrings are searched; the streamed text shows the whole file
    // on failure.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tamsel]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"AutoRefresh\"=hex(4):00,00,00,00"), std::string::npos) << text;
    // Another copy of the program, or the next run, reads the same.
    EXPECT_FALSE(ReadAutoRefresh(util::RegistryAccess(hive, events)));

    ASSERT_TRUE(WriteAutoRefresh(registry, true));
    EXPECT_TRUE(ReadAutoRefresh(registry));
    EXPECT_EQ(registry.ReadNumber(settings::kProgramKey, kAutoRefreshValue), 1);
}

// Only a number value of zero turns the setting off; a string "0" or an empty binary value still
// reads as on.
TEST(AutoRefreshSettingTest, AValueOfAnotherTypeReadsAsOn) {
    test::TempDir dir;
    test::TestEventLoop events;
    util::RegistryAccess registry(dir / "registry.reg", events);
    ASSERT_TRUE(registry.WriteString(settings::kProgramKey, kAutoRefreshValue, "0"));
    EXPECT_TRUE(ReadAutoRefresh(registry));
    ASSERT_TRUE(registry.WriteBinary(settings::kProgramKey, kAutoRefreshValue, ""));
    EXPECT_TRUE(ReadAutoRefresh(registry));
}

TEST(AutoRefreshSettingTest, AHiveThatCannotBeWrittenSaysSo) {
    test::TempDir dir;
    test::TestEventLoop events;
    // A plain file where the hive's folder belongs makes the write fail.
    test::TempDir::WriteFile(dir / "tamsel", "a file where the folder would be");
    util::RegistryAccess registry(dir / "tamsel" / "registry.reg", events);
    EXPECT_FALSE(WriteAutoRefresh(registry, false));
    // After the failed write the setting still reads as on.
    EXPECT_TRUE(ReadAutoRefresh(registry));
}

}  // namespace
}  // namespace tamsel::watch
