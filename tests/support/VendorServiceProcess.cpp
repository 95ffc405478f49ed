/*
 * Starts the vendor service program as a child with posix_spawn on port 0, its standard output on
 * a pipe and its standard error optionally in a log file, then reads its first line to learn where
 * it listens. The constructor fails the test and returns early when the pipe, the start or that
 * line goes wrong. The destructor sends SIGTERM to a started child and reaps it. Program and
 * BuiltArchive return paths fixed by the build.
 */
#include "support/VendorServiceProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace tamsel::test {
namespace {

constexpr std::string_view kListening = "listening on ";

// Reads the first line of `fd` within `timeout`.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
    // Returns what came before the first newline, or all that was read when the deadline, a poll
    // error or end of file comes first; bytes after the newline are dropped.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        // The time left is worked out again each round, so all the reads together keep to one
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

std::filesystem::path VendorServiceProcess::Program() {
    return TAMSEL_VENDOR_SERVICE_PROGRAM;
}

std::filesystem::path VendorServiceProcess::BuiltArchive() {
    return TAMSEL_VENDOR_SERVICE_ARCHIVE;
}

VendorServiceProcess::VendorServiceProcess(std::vector<std::string> options,
                                           const std::filesystem::path& accessLog) {
    int out[2];
    // O_CLOEXEC keeps both ends out of spawned programs; dup2 in the child gives its stdout a copy
    // without the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child opens the log as its standard error, truncating any earlier log.
    if (!accessLog.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, accessLog.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const std::string program = Program().string();
    // Port 0 lets the service choose a free port, which it reports in its first line.
    std::vector<std::string> arguments = {program, "--port", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // argv points into the strings of arguments, which stay alive until after the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // environ passes this process's environment on to the service.
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        ADD_FAILURE() << "cannot start " << program;
        return;
    }
    // With the parent's write end closed, the pipe reaches end of file if the child exits without
    // writing, and ReadLine returns at once instead of waiting the full 20 seconds.
    const std::string line = ReadLine(out[0], std::chrono::seconds(20));
    ::close(out[0]);
    if (!line.starts_with(kListening)) {
        ADD_FAILURE() << "the vendor service did not start: '" << line << "'";
        return;
    }
    url_ = line.substr(kListening.size());
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
}

VendorServiceProcess::~VendorServiceProcess() {
    // pid_ stays positive after a bad first line, so a started child is stopped then too; waitpid
    // reaps it so that no zombie is left.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

}  // namespace tamsel::test
