// A helper program that runs only while its owner does: its ready line, its stop, and its end
// when the owner dies without stopping it.
#include "core/platform/HelperProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/TempDir.h"

namespace tamsel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// True once `pid` is gone or a zombie: it no longer runs.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const auto state = line.find(") ");
    return state != std::string::npos && (line[state + 2] == 'Z' || line[state + 2] == 'X');
}

// Waits (at most 10 s, a guard against a hang) until `pid` has ended.
bool EndsSoon(pid_t pid) {
    for (int i = 0; i < 1000 && !Ended(pid); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return Ended(pid);
}

class HelperProcessTest : public testing::Test {
  protected:
    // A shell script helper with `body`.
    fs::path Script(const std::string& body) {
        const fs::path file = dir / ("helper-" + std::to_string(scripts++) + ".sh");
        TempDir::WriteFile(file, "#!/bin/sh\n" + body + "\n");
        fs::permissions(file, fs::perms(0755));
        return file;
    }
    TempDir dir;
    int scripts = 0;
};

TEST_F(HelperProcessTest, GivesTheRestOfTheReadyLineAndStopsTheHelper) {
    HelperProcess helper;
    const auto started =
        helper.Start(Script("echo starting\necho \"ready at $1 $2\"\nexec sleep 30"),
                     {"one", "two words"}, "ready at ", 10s);
    ASSERT_TRUE(started.ok) << started.detail;
    EXPECT_EQ(started.readyLine, "one two words");
    ASSERT_TRUE(helper.Running());
    const pid_t pid = helper.Pid();
    EXPECT_FALSE(Ended(pid));
    helper.Stop();
    EXPECT_FALSE(helper.Running());
    EXPECT_TRUE(Ended(pid));
    EXPECT_EQ(::kill(pid, 0), -1) << "stopped but not reaped";
}

TEST_F(HelperProcessTest, AHelperThatEndsBeforeBeingReadyFails) {
    HelperProcess helper;
    const auto started = helper.Start(Script("echo 'something else'\nexit 3"), {}, "ready", 10s);
    EXPECT_FALSE(started.ok);
    EXPECT_NE(started.detail.find("ended"), std::string::npos) << started.detail;
    EXPECT_FALSE(helper.Running());
}

TEST_F(HelperProcessTest, AHelperThatSaysNothingInTimeIsStopped) {
    HelperProcess helper;
    const fs::path pidFile = dir / "pid";
    const auto started = helper.Start(Script("echo $$ > '" + pidFile.string() + "'\nexec sleep 30"),
                                      {}, "ready", 300ms);
    EXPECT_FALSE(started.ok);
    EXPECT_NE(started.detail.find("in time"), std::string::npos) << started.detail;
    EXPECT_FALSE(helper.Running());
    if (fs::exists(pidFile)) {  // unless it was stopped before it got so far
        EXPECT_TRUE(Ended(std::stoi(TempDir::ReadFile(pidFile))));
    }
}

TEST_F(HelperProcessTest, AHelperDeafToTheAskIsEndedAfterTheGrace) {
    HelperProcess helper;
    const auto started = helper.Start(Script("trap '' TERM\necho ready\nwhile :; do sleep 1; done"),
                                      {}, "ready", 10s);
    ASSERT_TRUE(started.ok) << started.detail;
    const pid_t pid = helper.Pid();
    helper.Stop(200ms);
    EXPECT_TRUE(Ended(pid));
}

TEST_F(HelperProcessTest, AMissingProgramFails) {
    HelperProcess helper;
    EXPECT_FALSE(helper.Start(dir / "nothing-here", {}, "ready", 10s).ok);
    EXPECT_FALSE(helper.Running());
}

// The owner's open files (its one-copy lock among them) stay with the owner.
TEST_F(HelperProcessTest, TheHelperGetsNoneOfTheOwnersOpenFiles) {
    const int inherited = ::open(dir.path().c_str(), O_RDONLY);  // without O_CLOEXEC
    ASSERT_GE(inherited, 3);
    HelperProcess helper;
    const std::string check = "[ -e /proc/$$/fd/" + std::to_string(inherited) + " ]";
    const auto started =
        helper.Start(Script("if " + check +
                            "; then echo 'ready open'; else echo 'ready closed'; fi"
                            "\nexec sleep 30"),
                     {}, "ready ", 10s);
    ::close(inherited);
    ASSERT_TRUE(started.ok) << started.detail;
    EXPECT_EQ(started.readyLine, "closed");
}

// The owner killed outright (no destructor runs): the kernel ends the helper.
TEST_F(HelperProcessTest, TheHelperEndsWhenItsOwnerDies) {
    const fs::path script = Script("echo ready\nexec sleep 30");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t owner = ::fork();
    if (owner == 0) {
        HelperProcess helper;
        const auto started = helper.Start(script, {}, "ready", 10s);
        const pid_t pid = started.ok ? helper.Pid() : -1;
        (void)::write(report[1], &pid, sizeof pid);
        ::raise(SIGKILL);
    }
    ::close(report[1]);
    pid_t helperPid = -1;
    ASSERT_EQ(::read(report[0], &helperPid, sizeof helperPid), ssize_t(sizeof helperPid));
    ::close(report[0]);
    ASSERT_GT(helperPid, 0) << "the owner could not start its helper";
    ::waitpid(owner, nullptr, 0);
    EXPECT_TRUE(EndsSoon(helperPid)) << "the helper outlived its owner";
    if (!Ended(helperPid)) {
        ::kill(helperPid, SIGKILL);
    }
}

}  // namespace
}  // namespace tamsel::platform
