// One copy per user and files folder: a later start reaches the running copy, which shows its
// window; a socket left by a crashed copy is taken over; copies of other files do not meet.
// A later start runs on a thread of its own here, as another process would, while this thread
// serves the first copy.
#include "gui/app/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <future>

#include "support/TempDir.h"

namespace tamsel::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Role = SingleInstance::Role;
using test::TempDir;

// Runs events until `done` holds, at most 10 s (a guard against a hang).
template <typename Condition>
bool RunEventsUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A later start on `socket`, on another thread; this thread keeps serving meanwhile.
Role ClaimElsewhere(const fs::path& socket) {
    auto later = std::async(std::launch::async, [socket] {
        SingleInstance instance(socket);
        return instance.Claim();
    });
    RunEventsUntil([&later] { return later.wait_for(0ms) == std::future_status::ready; });
    return later.get();
}

class SingleInstanceTest : public testing::Test {
  protected:
    fs::path Socket(const std::string& name = "tamsel-test.socket") const { return dir / name; }
    TempDir dir;
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningCopyToShowItsWindow) {
    SingleInstance first(Socket());
    ASSERT_EQ(first.Claim(), Role::First) << first.Detail();
    int shows = 0;
    first.OnShowRequest([&shows] { ++shows; });

    EXPECT_EQ(ClaimElsewhere(Socket()), Role::HandedOver);
    EXPECT_TRUE(RunEventsUntil([&shows] { return shows == 1; }));
    EXPECT_EQ(ClaimElsewhere(Socket()), Role::HandedOver);
    EXPECT_TRUE(RunEventsUntil([&shows] { return shows == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shows, 2) << "one show per later start";
}

TEST_F(SingleInstanceTest, WhenTheRunningCopyEndsTheNextStartIsTheFirst) {
    {
        SingleInstance first(Socket());
        ASSERT_EQ(first.Claim(), Role::First);
    }
    EXPECT_FALSE(fs::exists(Socket())) << "the socket goes with its copy";
    SingleInstance next(Socket());
    EXPECT_EQ(next.Claim(), Role::First) << next.Detail();
}

TEST_F(SingleInstanceTest, CopiesOfOtherFilesDoNotMeet) {
    SingleInstance one(Socket("tamsel-one.socket"));
    SingleInstance other(Socket("tamsel-other.socket"));
    EXPECT_EQ(one.Claim(), Role::First);
    EXPECT_EQ(other.Claim(), Role::First);
}

// A copy killed outright leaves its socket file and its lock file; neither stops a new start,
// which then serves later starts itself.
TEST_F(SingleInstanceTest, TheSocketOfACrashedCopyIsTakenOver) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Everything made before the fork: the child of this threaded process makes system calls
    // only, as the copy's lock and listening socket.
    const std::string lockPath = platform::InstanceLockPath(Socket()).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
    const pid_t crashed = ::fork();
    if (crashed == 0) {
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool listening =
            lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 &&
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 4) == 0;
        const char state = listening ? 'y' : 'n';
        (void)::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(state, 'y');
    ::kill(crashed, SIGKILL);
    ::waitpid(crashed, nullptr, 0);
    ASSERT_TRUE(fs::exists(Socket())) << "the crash left no socket file to take over";

    SingleInstance next(Socket());
    ASSERT_EQ(next.Claim(), Role::First) << next.Detail();
    int shows = 0;
    next.OnShowRequest([&shows] { ++shows; });
    EXPECT_EQ(ClaimElsewhere(Socket()), Role::HandedOver);
    EXPECT_TRUE(RunEventsUntil([&shows] { return shows == 1; }));
}

// A copy that holds the lock but never listens cannot be reached: the later start gives up
// within its reach time and runs on its own rather than not at all.
TEST_F(SingleInstanceTest, ARunningCopyThatCannotBeReachedLeavesTheStartAlone) {
    auto held = platform::InstanceLock::TryTake(platform::InstanceLockPath(Socket()));
    ASSERT_EQ(held.state(), platform::InstanceLock::State::Taken);
    SingleInstance later(Socket());
    EXPECT_EQ(later.Claim(), Role::Alone);
    EXPECT_NE(later.Detail().find("does not answer"), std::string::npos) << later.Detail();
}

TEST_F(SingleInstanceTest, AFolderWithoutRoomForTheLockLeavesTheStartAlone) {
    SingleInstance start(dir / "missing" / "tamsel.socket");
    EXPECT_EQ(start.Claim(), Role::Alone);
    EXPECT_NE(start.Detail().find("missing"), std::string::npos) << start.Detail();
}

}  // namespace
}  // namespace tamsel::gui
