// The real programs finish an interrupted update at their start, before anything else: the
// program and the updater, each copied into a program directory that an updater killed in the
// middle of its move into place left behind, with a staging folder and some files new, some old.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/CrashAt.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"
#include "support/ZipBuilder.h"
#include "updater/RunUpdate.h"

extern char** environ;

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::VendorServiceProcess;

struct Program {
    const char* what;
    const char* file;                // in the program directory
    std::vector<std::string> extra;  // arguments; "PORT" stands for a port nothing listens on
};

class StartRecoveryTest : public testing::TestWithParam<Program> {
  protected:
    // The installed program: both programs, and files the update replaces and leaves.
    void SeedProgram() {
        fs::remove_all(program);
        fs::create_directories(program / "icons");
        fs::copy_file(TAMSEL_PROGRAM, program / "tamsel");
        fs::copy_file(TAMSEL_UPDATER, program / "Update");
        TempDir::WriteFile(program / "VERSION", "1.1\n");
        TempDir::WriteFile(program / "icons/tamsel.png", "old icon");
        TempDir::WriteFile(program / "Config.ini", "[x]\r\n");
    }

    std::vector<std::string> StagingFolders() const {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(program)) {
            if (item.path().filename().string().starts_with(".tamsel-update")) {
                found.push_back(item.path().filename().string());
            }
        }
        return found;
    }

    // Starts the program; it is killed once no staging folder is left (or after a minute).
    void StartUntilRecovered() {
        std::vector<std::string> arguments = {(program / GetParam().file).string()};
        for (const std::string& argument : GetParam().extra) {
            arguments.push_back(argument == "PORT" ? "http://127.0.0.1:" +
                                                         std::to_string(test::UnusedLoopbackPort())
                                                   : argument);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // Its own configuration folder, so that nothing of the user's is read or written.
        const std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with("XDG_CONFIG_HOME=")) {
                env.push_back(*e);
            }
        }
        env.push_back(const_cast<char*>(config.c_str()));
        env.push_back(nullptr);
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), env.data()), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!StagingFolders().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The program now waits behind its message (no vendor, no argument): end it.
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    TempDir dir;
    fs::path program = dir / "program";
};

TEST_P(StartRecoveryTest, FinishesAnInterruptedUpdateFirst) {
    TempDir::WriteFile(dir / "served.zip", test::ZipBytes({{"VERSION", "1.3\n"},
                                                           {"icons/tamsel.png", "new icon"},
                                                           {"images/contact.gif", "gif"},
                                                           {"README.txt", "readme"}}));
    VendorServiceProcess service({"--archive", (dir / "served.zip").string()});
    const auto update = [&](const test::ChangeHook& hook) {
        std::atomic<bool> cancel{false};
        RunUpdate({service.Url() + "/TamselExpress.zip", service.Url() + "/336_280.htm"}, program,
                  {.beforeChange = hook}, cancel);
    };
    SeedProgram();
    ASSERT_FALSE(test::RunKilledAt(update, -1));
    const auto newFiles = test::ListingWithHashes(program);

    // Killed after the list and a few moves: some files are new, one is only in the staging
    // folder, the rest is old.
    SeedProgram();
    const auto oldFiles = test::ListingWithHashes(program);
    ASSERT_TRUE(test::RunKilledAt(update, 4));
    ASSERT_EQ(StagingFolders().size(), 1u);
    const auto left = test::ListingWithHashes(program);
    ASSERT_NE(left, oldFiles);

    StartUntilRecovered();

    EXPECT_TRUE(StagingFolders().empty());
    EXPECT_EQ(test::ListingWithHashes(program), newFiles);
}

INSTANTIATE_TEST_SUITE_P(Programs, StartRecoveryTest,
                         testing::Values(Program{"TheProgram", "tamsel", {"--vendor", "PORT"}},
                                         Program{"TheUpdater", "Update", {}}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tamsel::updater
