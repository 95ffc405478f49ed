// Where the copies of the program meet, and the lock that tells the first copy from a later
// start: held while its copy lives, gone with it however it ends.
#include "core/platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

extern char** environ;

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(InstanceSocketPath, LivesInTheRuntimeFolderNamedAfterTheFilesFolder) {
    const fs::path socket =
        InstanceSocketPath("/run/user/1000", 1000, "/home/u/.local/share/tamsel");
    EXPECT_EQ(socket.parent_path(), fs::path("/run/user/1000"));
    EXPECT_TRUE(socket.filename().string().starts_with("tamsel-")) << socket;
    EXPECT_TRUE(socket.filename().string().ends_with(".socket")) << socket;
    // The same files, the same name, from one run to the next; other files, another name.
    EXPECT_EQ(socket, InstanceSocketPath("/run/user/1000", 1000, "/home/u/.local/share/tamsel"));
    EXPECT_NE(socket, InstanceSocketPath("/run/user/1000", 1000, "/opt/tamsel/bin"));
    EXPECT_EQ(InstanceLockPath(socket).string(), socket.string() + ".lock");
}

TEST(InstanceSocketPath, OneFolderSpelledInOtherWaysMeetsItself) {
    TempDir dir;
    fs::create_directories(dir / "files");
    fs::create_symlink(dir / "files", dir / "link");
    const fs::path socket = InstanceSocketPath("/run/user/7", 7, dir / "files");
    for (const fs::path& spelling :
         {dir / "files/", dir / "files/./", dir / "other/../files", dir / "link"}) {
        EXPECT_EQ(InstanceSocketPath("/run/user/7", 7, spelling), socket) << spelling;
    }
}

TEST(InstanceSocketPath, WithoutAUsableRuntimeFolderGoesToTmpWithTheUserInTheName) {
    const char* unusable[] = {nullptr, "", "relative/run"};
    for (const char* runtime : unusable) {
        const fs::path socket = InstanceSocketPath(runtime, 4242, "/data/tamsel");
        EXPECT_EQ(socket.parent_path(), fs::path("/tmp"));
        EXPECT_TRUE(socket.filename().string().starts_with("tamsel-4242-")) << socket;
    }
    // A local socket's path has a limit (108 bytes with its end): a deep runtime folder that
    // leaves no room falls back too.
    const std::string deep = "/run/" + std::string(100, 'd');
    EXPECT_EQ(InstanceSocketPath(deep.c_str(), 1, "/data/tamsel").parent_path(), fs::path("/tmp"));
}

class InstanceLockTest : public testing::Test {
  protected:
    fs::path LockFile() const { return dir / "tamsel.socket.lock"; }
    TempDir dir;
};

TEST_F(InstanceLockTest, TheFirstTakesItAndALaterStartFindsItHeld) {
    {
        InstanceLock first = InstanceLock::TryTake(LockFile());
        ASSERT_EQ(first.state(), InstanceLock::State::Taken) << first.detail();
        EXPECT_EQ(InstanceLock::TryTake(LockFile()).state(), InstanceLock::State::HeldElsewhere);
        // Moved, it is still held.
        InstanceLock moved(std::move(first));
        EXPECT_EQ(InstanceLock::TryTake(LockFile()).state(), InstanceLock::State::HeldElsewhere);
    }
    EXPECT_EQ(InstanceLock::TryTake(LockFile()).state(), InstanceLock::State::Taken)
        << "the lock outlived its holder";
}

// A copy that crashes leaves its lock file behind, but not its lock.
TEST_F(InstanceLockTest, ACrashedCopysLockIsFree) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        InstanceLock lock = InstanceLock::TryTake(LockFile());
        const char taken = lock.state() == InstanceLock::State::Taken ? 'y' : 'n';
        (void)::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');
    EXPECT_EQ(InstanceLock::TryTake(LockFile()).state(), InstanceLock::State::HeldElsewhere);
    ::kill(copy, SIGKILL);
    ::waitpid(copy, nullptr, 0);
    EXPECT_TRUE(fs::exists(LockFile()));
    EXPECT_EQ(InstanceLock::TryTake(LockFile()).state(), InstanceLock::State::Taken);
}

// The programs a copy starts (the updater, the demo service) do not keep its lock after it.
TEST_F(InstanceLockTest, AProgramTheCopyStartedDoesNotHoldIt) {
    pid_t child = -1;
    {
        InstanceLock lock = InstanceLock::TryTake(LockFile());
        ASSERT_EQ(lock.state(), InstanceLock::State::Taken);
        char sleep[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleep, seconds, nullptr};
        ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    EXPECT_EQ(InstanceLock::TryTake(LockFile()).state(), InstanceLock::State::Taken);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(InstanceLockTest, AFolderThatIsNotThereMakesItUnavailable) {
    const InstanceLock lock = InstanceLock::TryTake(dir / "missing" / "tamsel.socket.lock");
    EXPECT_EQ(lock.state(), InstanceLock::State::Unavailable);
    EXPECT_NE(lock.detail().find("missing"), std::string::npos) << lock.detail();
}

}  // namespace
}  // namespace tamsel::platform
