// Muting the navigation click while the main pane loads its first page, on a temporary hive.

#include "core/settings/NavigationSound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "core/web/TestEventLoop.h"
#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

using namespace std::string_literals;
using util::RegistryAccess;

struct Sound {
    std::string data;
    int type;
    bool operator==(const Sound&) const = default;
};

void PrintTo(const Sound& s, std::ostream* out) {
    *out << '"' << s.data << "\" type " << s.type;
}

class NavigationSoundTest : public testing::Test {
  protected:
    std::filesystem::path Hive() const { return dir / "tamsel" / "registry.reg"; }

    std::optional<Sound> Current() const {
        int type = -1;
        const std::string data = registry.ReadValue(kNavigatingSoundKey, "", type);
        if (type == -1) {
            return std::nullopt;
        }
        return Sound{data, type};
    }

    // The hive file's identity: every write puts a new file in place.
    ino_t HiveInode() const {
        struct stat info {};
        return ::stat(Hive().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    test::TempDir dir;
    test::TestEventLoop events;
    RegistryAccess registry{Hive(), events};
};

TEST_F(NavigationSoundTest, MuteAppendsAOneAndTheRestoreTakesOffOnlyThatOne) {
    const struct {
        const char* what;
        Sound before;
        bool muteResult;
        Sound muted;
        Sound restored;
    } cases[] = {
        {"expandable path",
         {"%SystemRoot%\\Media\\Navigate.wav", 2},
         true,
         {"%SystemRoot%\\Media\\Navigate.wav1", 2},
         {"%SystemRoot%\\Media\\Navigate.wav", 2}},
        {"plain string", {"C:\\click.wav", 1}, true, {"C:\\click.wav1", 1}, {"C:\\click.wav", 1}},
        {"stored with its zero byte",
         {"C:\\click.wav\0"s, 2},
         true,
         {"C:\\click.wav1", 2},
         {"C:\\click.wav", 2}},
        {"GBK path",
         {test::G("C:\\声音\\点击.wav"), 2},
         true,
         {test::G("C:\\声音\\点击.wav1"), 2},
         {test::G("C:\\声音\\点击.wav"), 2}},
        // A path that ends in "1" already (its own name, or muted by a run that did not finish)
        // is never cut.
        {"path ending in 1", {"C:\\beep1", 2}, true, {"C:\\beep1", 2}, {"C:\\beep1", 2}},
        {"blank path", {" \xA1\xA1 ", 2}, false, {" \xA1\xA1 ", 2}, {" \xA1\xA1 ", 2}},
        {"empty path", {"", 2}, false, {"", 2}, {"", 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(registry.WriteValue(kNavigatingSoundKey, "", c.before.data, c.before.type));
        NavigationSound sound(registry);
        EXPECT_EQ(sound.MuteNavigationSound(true), c.muteResult);
        EXPECT_EQ(Current().value_or(Sound{"(none)", -1}), c.muted);
        // Muting twice changes nothing more.
        EXPECT_EQ(sound.MuteNavigationSound(true), c.muteResult);
        EXPECT_EQ(Current().value_or(Sound{"(none)", -1}), c.muted);
        // The first page has loaded.
        EXPECT_EQ(sound.MuteNavigationSound(false), c.muteResult);
        EXPECT_EQ(Current().value_or(Sound{"(none)", -1}), c.restored);
        EXPECT_FALSE(sound.MutedHere());
        // Later pages change nothing, and write nothing.
        const ino_t inode = HiveInode();
        EXPECT_EQ(sound.MuteNavigationSound(false), c.muteResult);
        EXPECT_EQ(Current().value_or(Sound{"(none)", -1}), c.restored);
        EXPECT_EQ(HiveInode(), inode);
    }
}

TEST_F(NavigationSoundTest, WithNoSoundConfiguredTheHiveIsNeverWritten) {
    NavigationSound sound(registry);
    EXPECT_FALSE(sound.MuteNavigationSound(true));
    EXPECT_FALSE(sound.MuteNavigationSound(false));
    EXPECT_FALSE(std::filesystem::exists(Hive().parent_path()));

    // The key with other values but no default value: the same, and the file stays as it was.
    ASSERT_TRUE(registry.WriteString(kNavigatingSoundKey, "Other", "x"));
    const std::string before = test::TempDir::ReadFile(Hive());
    const ino_t inode = HiveInode();
    EXPECT_FALSE(sound.MuteNavigationSound(true));
    EXPECT_FALSE(sound.MuteNavigationSound(false));
    EXPECT_EQ(HiveInode(), inode);
    EXPECT_EQ(test::TempDir::ReadFile(Hive()), before);
}

TEST_F(NavigationSoundTest, ASoundChangedWhileMutedIsKept) {
    ASSERT_TRUE(registry.WriteExpandString(kNavigatingSoundKey, "", "a.wav"));
    NavigationSound sound(registry);
    ASSERT_TRUE(sound.MuteNavigationSound(true));
    EXPECT_TRUE(sound.MutedHere());
    // The user picks another sound before the first page has loaded.
    ASSERT_TRUE(registry.WriteExpandString(kNavigatingSoundKey, "", "b.wav"));
    EXPECT_TRUE(sound.MuteNavigationSound(false));
    EXPECT_EQ(registry.ReadExpandString(kNavigatingSoundKey, ""), "b.wav");
}

TEST_F(NavigationSoundTest, EachRunUndoesOnlyItsOwnMute) {
    ASSERT_TRUE(registry.WriteExpandString(kNavigatingSoundKey, "", "a.wav"));
    // A run that ends before its first page has loaded leaves the sound muted ...
    NavigationSound(registry).MuteNavigationSound(true);
    EXPECT_EQ(registry.ReadExpandString(kNavigatingSoundKey, ""), "a.wav1");
    // ... and the next run cannot tell that "1" from one of the path's own, so it keeps it.
    NavigationSound next(registry);
    EXPECT_TRUE(next.MuteNavigationSound(true));
    EXPECT_FALSE(next.MutedHere());
    EXPECT_TRUE(next.MuteNavigationSound(false));
    EXPECT_EQ(registry.ReadExpandString(kNavigatingSoundKey, ""), "a.wav1");
}

}  // namespace
}  // namespace tamsel::settings
