#include "core/platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tamsel::platform {
namespace fs = std::filesystem;
namespace {

// FNV-1a: stable from one build and one version to the next, unlike std::hash, so that every
// copy of the program finds the same name.
std::uint64_t StableHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// One spelling per folder: links and "." or ".." parts resolved as far as the folder exists.
fs::path OneSpelling(const fs::path& dir) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(dir, ec);
    if (ec) {
        resolved = dir.lexically_normal();
    }
    while (resolved.has_relative_path() && resolved.filename().empty()) {
        resolved = resolved.parent_path();  // no trailing "/"
    }
    return resolved;
}

}  // namespace

fs::path InstanceSocketPath(const char* runtimeDir, uid_t uid, const fs::path& filesDir) {
    const std::string hash = Hex(StableHash(OneSpelling(filesDir).string()));
    // The longest path a local socket can have, without its terminating zero.
    constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;
    if (runtimeDir != nullptr && fs::path(runtimeDir).is_absolute()) {
        fs::path socket = fs::path(runtimeDir) / ("tamsel-" + hash + ".socket");
        if (socket.string().size() <= kSocketPathMax) {
            return socket;
        }
    }
    return fs::path("/tmp") / ("tamsel-" + std::to_string(uid) + "-" + hash + ".socket");
}

fs::path InstanceLockPath(const fs::path& socket) {
    fs::path lock = socket;
    lock += ".lock";
    return lock;
}

InstanceLock::InstanceLock(State state, int fd, std::string detail)
    : state_(state), fd_(fd), detail_(std::move(detail)) {}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : state_(other.state_), fd_(other.fd_), detail_(std::move(other.detail_)) {
    other.fd_ = -1;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceLock InstanceLock::TryTake(const fs::path& lockFile) {
    // Not inherited by the programs this one starts (the updater, a helper): the lock must go
    // with this process.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return {State::Unavailable, -1, "open " + lockFile.string() + ": " + std::strerror(errno)};
    }
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        return {State::Taken, fd, {}};
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
        return {State::HeldElsewhere, -1, {}};
    }
    return {State::Unavailable, -1, "flock " + lockFile.string() + ": " + std::strerror(error)};
}

}  // namespace tamsel::platform
