#include "core/web/FetchHelper.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "core/platform/AtomicFile.h"
#include "core/platform/LocalSocket.h"
#include "core/web/CookieJar.h"
#include "core/web/CookieLines.h"
#include "core/web/CookieStore.h"
#include "core/web/PerformRequest.h"

extern char** environ;

namespace tamsel::web {
namespace {

// How often a read that may be stopped looks whether it is to stop.
constexpr int kStopPollMs = 100;

enum class Outcome { Ended, Stopped, Failed };

// Reads `fd` to its end into `bytes` (at most kMaxFetchWireBytes), unless `stopped`, asked
// between reads, says to stop first; without it the read waits as long as it takes. `error`
// says why it failed.
Outcome ReadToEnd(int fd, std::string& bytes, const std::function<bool()>& stopped, int& error) {
    char buffer[65536];
    while (true) {
        if (stopped && stopped()) {
            return Outcome::Stopped;
        }
        pollfd readable{fd, POLLIN, 0};
        const int polled = ::poll(&readable, 1, stopped ? kStopPollMs : -1);
        if (polled < 0 && errno != EINTR) {
            error = errno;
            return Outcome::Failed;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            return Outcome::Failed;
        }
        if (n == 0) {
            return Outcome::Ended;
        }
        if (bytes.size() + std::size_t(n) > detail::kMaxFetchWireBytes) {
            error = EMSGSIZE;
            return Outcome::Failed;
        }
        bytes.append(buffer, std::size_t(n));
    }
}

}  // namespace

namespace detail {
namespace {

std::string ErrorText(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The helper on one end of a connected pair as its standard input and output; its pid, or -1
// with `error` set.
pid_t Spawn(const std::filesystem::path& helper, int childEnd, int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd, STDOUT_FILENO);
    // Nothing else of this program's open files (locks, sockets) goes to the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string program = helper.string();
    std::string parent = std::to_string(::getpid());
    char* argv[] = {program.data(), parent.data(), nullptr};
    pid_t pid = -1;
    error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Sends the request, then reads the reply to its end, unless the request is to stop first.
Outcome Converse(int fd, std::string_view request, std::string& reply,
                 const std::atomic<bool>* abort, const CookieStore& store, int& error) {
    if (!platform::SendLocal(fd, request)) {
        error = errno;
        return Outcome::Failed;
    }
    ::shutdown(fd, SHUT_WR);
    return ReadToEnd(
        fd, reply, [&] { return (abort != nullptr && abort->load()) || store.closed(); }, error);
}

void Reap(pid_t pid, bool kill) {
    if (kill) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The record of a request that could not be made, as PerformRequest leaves it.
void NotMade(HttpExchange& exchange, std::string detail) {
    exchange.urlThenBody.clear();
    exchange.followRedirects.clear();
    exchange.failure = {FailureKind::Other, std::move(detail)};
}

}  // namespace

void PerformRequestInHelper(HttpExchange& exchange, CookieStore& store,
                            const std::atomic<bool>* abort, const std::filesystem::path& helper) {
    const CookieStore::Transfer transfer(store);
    if (!transfer.registered()) {
        NotMade(exchange, "the program is ending");
        return;
    }

    const std::vector<std::string> before = store.List();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        NotMade(exchange, ErrorText("socketpair", errno));
        return;
    }
    platform::FileDescriptor ours(ends[0]);
    int error = 0;
    pid_t pid = -1;
    {
        platform::FileDescriptor theirs(ends[1]);
        pid = Spawn(helper, theirs.get(), error);
    }
    if (pid < 0) {
        NotMade(exchange, ErrorText("cannot start " + helper.string(), error));
        return;
    }

    std::string reply;
    const Outcome outcome =
        Converse(ours.get(), EncodeFetchRequest(exchange, before), reply, abort, store, error);
    Reap(pid, outcome != Outcome::Ended);
    if (outcome == Outcome::Stopped) {
        NotMade(exchange, "the request was aborted");
        return;
    }
    if (outcome == Outcome::Failed) {
        NotMade(exchange, ErrorText(helper.string() + " ended without a whole reply", error));
        return;
    }
    HttpExchange answered;
    std::vector<std::string> after;
    if (!DecodeFetchReply(reply, answered, after)) {
        NotMade(exchange, helper.string() + " ended without a whole reply");
        return;
    }
    exchange = std::move(answered);
    store.Add(CookieChanges(before, after));
}

}  // namespace detail

int ServeFetchRequest(int input, int output) {
    std::string wire;
    HttpExchange exchange;
    std::vector<std::string> cookies;
    int error = 0;
    if (ReadToEnd(input, wire, nullptr, error) != Outcome::Ended ||
        !detail::DecodeFetchRequest(wire, exchange, cookies)) {
        return 2;
    }
    CookieJar jar;
    jar.Store()->Add(cookies);
    detail::PerformRequest(exchange, *jar.Store(), nullptr);
    return platform::WriteAll(output, detail::EncodeFetchReply(exchange, jar.Cookies())) ? 0 : 1;
}

}  // namespace tamsel::web
