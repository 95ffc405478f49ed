// Muting the navigation click while the main pane loads its first page, on a temporary hive.

#include "core/settings/NavigationSound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <optional>

#include "core/settings/ProgramKey.h"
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

    // The muted path noted under the program's key; empty when there is none.
    std::string Noted() const { return registry.ReadString(kProgramKey, kMutedSoundValue); }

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

// A run that is killed while the sound is muted leaves its note under the program's key; the
// next run takes that mute as its own and restores it. A path that ended in "1" of its own is
// never touched, whatever becomes of the run.
TEST_F(NavigationSoundTest, TheNextRunRestoresWhatAKilledRunMuted) {
    const struct {
        const char* what;
        Sound before;
        Sound leftByTheKilledRun;
        bool noteLeft;
    } cases[] = {
        {"expandable path", {"a.wav", 2}, {"a.wav1", 2}, true},
        {"GBK path", {test::G("C:\\声音\\点击.wav"), 1}, {test::G("C:\\声音\\点击.wav1"), 1}, true},
        {"path ending in 1", {"C:\\beep1", 2}, {"C:\\beep1", 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path() / "tamsel");
        ASSERT_TRUE(registry.WriteValue(kNavigatingSoundKey, "", c.before.data, c.before.type));
        const std::string hiveBefore = test::TempDir::ReadFile(Hive());

        // A run that mutes and dies before its first page has loaded: no restore, no unwinding.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test::TestEventLoop childEvents;
            NavigationSound sound(RegistryAccess(Hive(), childEvents));
            sound.MuteNavigationSound(true);
            ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(Current(), c.leftByTheKilledRun);
        EXPECT_EQ(Noted(), c.noteLeft ? c.leftByTheKilledRun.data : "");
        if (!c.noteLeft) {
            EXPECT_EQ(test::TempDir::ReadFile(Hive()), hiveBefore);  // never written
        }

        // The next run: its mute finds the sound muted already, and its first page restores it.
        NavigationSound next(registry);
        EXPECT_TRUE(next.MuteNavigationSound(true));
        EXPECT_EQ(Current(), c.leftByTheKilledRun);  // no second "1"
        EXPECT_EQ(next.MutedHere(), c.noteLeft);
        EXPECT_TRUE(next.MuteNavigationSound(false));
        EXPECT_EQ(Current(), c.before);
        EXPECT_EQ(Noted(), "");
        if (!c.noteLeft) {
            EXPECT_EQ(test::TempDir::ReadFile(Hive()), hiveBefore);
        }
    }
}

// What a run finds in the hive when an earlier one ended at some point of its mute or restore,
// or the user changed the sound meanwhile: only a "1" that the note vouches for is taken off,
// and no note outlives the run.
TEST_F(NavigationSoundTest, OnlyAMuteTheNoteVouchesForIsUndone) {
    const struct {
        const char* what;
        Sound sound;
        const char* note;
        Sound whileLoading;
        Sound afterwards;
    } cases[] = {
        {"muted, noted", {"a.wav1", 2}, "a.wav1", {"a.wav1", 2}, {"a.wav", 2}},
        {"noted, not muted yet", {"a.wav", 2}, "a.wav1", {"a.wav1", 2}, {"a.wav", 2}},
        {"restored, note not dropped yet", {"a.wav", 1}, "a.wav1", {"a.wav1", 1}, {"a.wav", 1}},
        {"another sound ending in 1 picked meanwhile",
         {"b.wav1", 2},
         "a.wav1",
         {"b.wav1", 2},
         {"b.wav1", 2}},
        {"another sound picked meanwhile", {"b.wav", 2}, "a.wav1", {"b.wav1", 2}, {"b.wav", 2}},
        {"a path of its own ending in 1, no note", {"b1", 2}, "", {"b1", 2}, {"b1", 2}},
        {"a path longer than a name buffer",
         {std::string(300, 'p'), 2},
         "",
         {std::string(300, 'p') + "1", 2},
         {std::string(300, 'p'), 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path() / "tamsel");
        ASSERT_TRUE(registry.WriteValue(kNavigatingSoundKey, "", c.sound.data, c.sound.type));
        if (*c.note != '\0') {
            ASSERT_TRUE(registry.WriteString(kProgramKey, kMutedSoundValue, c.note));
        }
        NavigationSound sound(registry);
        EXPECT_TRUE(sound.MuteNavigationSound(true));
        EXPECT_EQ(Current(), c.whileLoading);
        EXPECT_TRUE(sound.MuteNavigationSound(false));
        EXPECT_EQ(Current(), c.afterwards);
        EXPECT_EQ(Noted(), "");
    }
}

// While muted, the hive says so under the program's own key, where the program keeps its
// settings.
TEST_F(NavigationSoundTest, TheMuteIsNotedUnderTheProgramsKey) {
    EXPECT_EQ(kProgramKey, "HKEY_CURRENT_USER\\Software\\Tamsel");
    ASSERT_TRUE(registry.WriteExpandString(kNavigatingSoundKey, "", "a.wav"));
    NavigationSound sound(registry);
    ASSERT_TRUE(sound.MuteNavigationSound(true));
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software\\Tamsel", "MutedNavigationSound"),
              "a.wav1");
    ASSERT_TRUE(sound.MuteNavigationSound(false));
    EXPECT_EQ(Noted(), "");
    EXPECT_TRUE(registry.Exists(kProgramKey));  // the key stays, for the other settings
}

}  // namespace
}  // namespace tamsel::settings
