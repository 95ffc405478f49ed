// Writing the updater next to the program and starting it with its one argument.
#include "core/settings/UpdaterHandOver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "core/platform/PosixProcessLauncher.h"
#include "support/Gbk.h"
#include "support/RecordingLauncher.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

using test::TempDir;

// Views the string's bytes as unsigned without copying, so the span is valid only while the string
// lives; a temporary such as Bytes("new") lasts until the end of the call it is passed to.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// stat follows symbolic links, and the mask keeps only the permission, setuid, setgid and sticky
// bits (07777), so the file-type bits never enter a comparison with 0755.
unsigned ModeOf(const std::filesystem::path& file) {
    struct stat info;
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// The argument joins three parts with commas: the base address plus /TamselExpress.zip, the base
// plus /336_280.htm, and a final word, all in GBK as test::G gives it.
TEST(UpdaterHandOverTest, ArgumentNamesTheArchiveAndThePage) {
    EXPECT_EQ(UpdaterArgument("http://127.0.0.1:18080"),
              test::G("http://127.0.0.1:18080/TamselExpress.zip,"
                      "http://127.0.0.1:18080/336_280.htm,空"));
}

// A program directory with spaces: the argument still arrives whole, as one argv entry.
TEST(UpdaterHandOverTest, WritesTheImageAndStartsItWithOneArgument) {
    TempDir dir;
    const auto programDir = dir.path() / "my programs" / "tamsel dir";
    std::filesystem::create_directories(programDir);
    // The four ELF magic bytes, then 100000 zero bytes and "end", 100007 bytes in all, so the
    // comparison below fails if writing stops at the first zero byte.
    const std::string image = std::string(
                                  "\x7F"
                                  "ELF",
                                  4) +
                              std::string(100000, '\0') + "end";
    test::RecordingLauncher launcher;

    const HandOverResult result =
        HandOverToUpdater(programDir, Bytes(image), "http://127.0.0.1:7", launcher);

    EXPECT_TRUE(result.written);
    EXPECT_TRUE(result.started);
    const auto updater = programDir / "Update";
    EXPECT_EQ(TempDir::ReadFile(updater), image);
    EXPECT_EQ(ModeOf(updater), 0755u);
    // ASSERT ends the test here when no start was recorded, before starts[0] is read.
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, updater);
    // UTF-8 on the command line.
    EXPECT_EQ(launcher.starts[0].arguments,
              std::vector<std::string>{"http://127.0.0.1:7/TamselExpress.zip,"
                                       "http://127.0.0.1:7/336_280.htm,\xE7\xA9\xBA"});
    EXPECT_EQ(launcher.starts[0].startWait, std::chrono::milliseconds(1000));
    // Nothing else was left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(programDir), {}), 1);
}

TEST(UpdaterHandOverTest, ReplacesAnOlderUpdaterWhole) {
    TempDir dir;
    // The old file is 500000 bytes against 3 new ones, so any leftover tail of it would show in
    // the read below.
    TempDir::WriteFile(dir / "Update", std::string(500000, 'o'));
    ::chmod((dir / "Update").c_str(), 0600);
    test::RecordingLauncher launcher;
    HandOverToUpdater(dir.path(), Bytes("new"), "http://v", launcher);
    EXPECT_EQ(TempDir::ReadFile(dir / "Update"), "new");
    EXPECT_EQ(ModeOf(dir / "Update"), 0755u);
}

// A symbolic link named Update is replaced by the new file; the file it named stays as it was.
TEST(UpdaterHandOverTest, ReplacesALinkNamedUpdateNotTheFileItNames) {
    TempDir dir;
    TempDir::WriteFile(dir / "elsewhere", "keep me");
    ::chmod((dir / "elsewhere").c_str(), 0600);
    std::filesystem::create_symlink(dir / "elsewhere", dir / "Update");
    test::RecordingLauncher launcher;

    const HandOverResult result = HandOverToUpdater(dir.path(), Bytes("new"), "http://v", launcher);

    EXPECT_TRUE(result.written);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "Update"));
    EXPECT_EQ(TempDir::ReadFile(dir / "Update"), "new");
    EXPECT_EQ(ModeOf(dir / "Update"), 0755u);
    // The target was neither written through the link nor made executable.
    EXPECT_EQ(TempDir::ReadFile(dir / "elsewhere"), "keep me");
    EXPECT_EQ(ModeOf(dir / "elsewhere"), 0600u);
}

TEST(UpdaterHandOverTest, StartsNothingWhenTheFileCannotBeWritten) {
    TempDir dir;
    test::RecordingLauncher launcher;
    // The program directory does not exist, so the write fails and no start may be requested.
    const HandOverResult result =
        HandOverToUpdater(dir / "no such directory", Bytes("x"), "http://v", launcher);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.started);
    EXPECT_TRUE(launcher.starts.empty());
}

// The real launcher: a script in a directory with spaces writes what it was given.
TEST(PosixProcessLauncherTest, PassesEachArgumentAsItIs) {
    TempDir dir;
    const auto programDir = dir.path() / "with space";
    std::filesystem::create_directories(programDir);
    const auto script = programDir / "Update";
    const auto out = dir / "out.txt";
    // The script writes the argument count and the first argument to a .part file, then renames
    // it, so out.txt appears only once complete and the poll below never reads half of it.
    TempDir::WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out.string() +
                                   ".part\"\nmv \"" + out.string() + ".part\" \"" + out.string() +
                                   "\"\n");
    ::chmod(script.c_str(), 0755);
    const std::string argument = "http://a/x.zip,http://a/p.htm,\xE7\xA9\xBA";

    platform::PosixProcessLauncher launcher;
    ASSERT_TRUE(launcher.StartDetached(script, {argument}, std::chrono::milliseconds(1000)));

    // Polls up to 500 times at 10 ms, about five seconds, for the detached script to finish.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // "1|" shows that exactly one argument arrived, and the rest shows its commas and UTF-8 bytes
    // unchanged.
    EXPECT_EQ(TempDir::ReadFile(out), "1|" + argument);
    // Reaps the child when its pid is known, so the finished script is not left as a zombie.
    if (launcher.LastChild() > 0) {
        ::waitpid(launcher.LastChild(), nullptr, 0);
    }
}

TEST(PosixProcessLauncherTest, ReportsAProgramThatCannotStart) {
    TempDir dir;
    platform::PosixProcessLauncher launcher;
    // Both a missing file and a file given no execute bits must make StartDetached return false.
    EXPECT_FALSE(launcher.StartDetached(dir / "missing", {}, std::chrono::milliseconds(1000)));
    TempDir::WriteFile(dir / "not executable", "#!/bin/sh\n");
    EXPECT_FALSE(
        launcher.StartDetached(dir / "not executable", {}, std::chrono::milliseconds(1000)));
}

}  // namespace
}  // namespace tamsel::settings
