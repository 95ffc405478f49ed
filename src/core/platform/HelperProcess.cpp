/*
 * Runs a helper program through fork and exec, with its standard output sent into a pipe, and
 * reads whole lines from the pipe until one begins with the ready prefix. Start records the
 * child's pid and the pipe's read end in pid_ and output_; Running, Stop and the destructor all
 * rely on them. Each way Start can fail after the fork goes through Stop, which signals and reaps
 * the child and closes the pipe, so no child is left unreaped.
 */
#include "core/platform/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tamsel::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// True once `pid` has ended (and is reaped).
bool Reaped(pid_t pid) {
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD means there is no such child to wait for; it is counted as ended so that Stop does
    // not wait forever.
    return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

HelperProcess::Started HelperProcess::Start(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments,
                                            std::string_view readyPrefix,
                                            std::chrono::milliseconds wait) {
    // Only one helper per object: a second Start would overwrite pid_ and output_.
    if (Running()) {
        return {false, {}, "a helper runs already"};
    }
    // Everything the child needs is made before the fork: between fork and exec it may only
    // make async-signal-safe calls.
    std::vector<std::string> args;
    args.push_back(program.string());
    args.insert(args.end(), arguments.begin(), arguments.end());
    // argv points into the strings in args, which stay alive until execv, and the child has its
    // own copy of them after the fork.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Both pipe ends are close-on-exec so they do not leak into other programs; dup2 clears that
    // flag on the copy it makes, so the helper's standard output stays open across exec.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return {false, {}, ErrorText("pipe")};
    }
    // The parent's pid is read before the fork so the child can compare it with getppid.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const auto detail = ErrorText("fork");
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return {false, {}, detail};
    }
    if (pid == 0) {
        // The parent may have died before the signal was asked for: then end at once.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) {
            ::_exit(127);
        }
        if (::dup2(pipeEnds[1], STDOUT_FILENO) < 0) {
            ::_exit(127);
        }
        // Nothing else of this program's open files (locks, sockets) goes to the helper.
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent closed its copy of the write end just above, so read returns 0 once the helper
    // ends or closes its output.
    pid_ = pid;
    output_ = pipeEnds[0];

    // Lines of the helper's output until the ready line, its end or the deadline.
    const auto deadline = Clock::now() + wait;
    std::string pending;
    while (true) {
        // Whole lines already buffered are examined before reading more; anything after the ready
        // line stays unread in pending and is dropped.
        const auto newline = pending.find('\n');
        if (newline != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            // With prefix "READY " and the line "READY port=5000", readyLine is "port=5000"; other
            // lines are skipped.
            if (line.starts_with(readyPrefix)) {
                return {true, line.substr(readyPrefix.size()), {}};
            }
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left is worked out from the fixed deadline on each turn, so interruptions and
        // skipped lines never stretch the total wait.
        if (left.count() <= 0) {
            Stop();
            return {false, {}, program.string() + " said nothing in time"};
        }
        pollfd readable{output_, POLLIN, 0};
        const int polled = ::poll(&readable, 1, int(left.count()));
        if (polled < 0 && errno != EINTR) {
            const auto detail = ErrorText("poll");
            Stop();
            return {false, {}, detail};
        }
        // A timed-out poll (0) goes back to the deadline check, which then fails the start; an
        // interrupted one (-1 with EINTR) just retries.
        if (polled <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means end of file: the helper closed its output or ended.
        if (n <= 0) {
            Stop();
            return {false, {}, program.string() + " ended without being ready"};
        }
        pending.append(buffer, std::size_t(n));
    }
}

void HelperProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // The child is checked every 10 ms until the grace period runs out.
        const auto deadline = Clock::now() + grace;
        bool ended = Reaped(pid_);
        while (!ended && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = Reaped(pid_);
        }
        // SIGKILL cannot be caught, so the blocking waitpid after it reaps the child.
        if (!ended) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

}  // namespace tamsel::platform
