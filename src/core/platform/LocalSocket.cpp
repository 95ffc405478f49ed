/*
 * Local stream sockets for the one-copy check. ListenLocal binds in a fresh mkdtemp folder beside
 * the target, limits the socket file to its owner, listens, and only then renames it onto the
 * target path. ConnectLocal opens a client connection, and SendLocal writes a buffer out in full.
 * AddressOf builds the sockaddr_un used by both ends.
 */
#include "core/platform/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tamsel::platform {
namespace fs = std::filesystem;

namespace {

bool AddressOf(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    // The path must fit in sun_path together with its terminating zero; an empty path is refused
    // too.
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

std::string Failure(const char* step, int error) {
    return std::string(step) + ": " + std::strerror(error);
}

}  // namespace

int ListenLocal(const fs::path& path, std::string& error) {
    // The private folder: mkdtemp makes it readable by its owner only.
    std::string pattern = (path.parent_path() / ".tamsel-socket-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in `pattern` in place, so `pattern` then names the new folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = Failure("mkdtemp", errno);
        return -1;
    }
    const fs::path folder = pattern;
    const fs::path inside = folder / "s";
    sockaddr_un address;
    sockaddr_un target;
    int fd = -1;
    // Both addresses are checked before a socket exists; on failure the folder made above is still
    // removed below.
    if (!AddressOf(inside, address) || !AddressOf(path, target)) {
        error = "socket path too long: " + path.string();
    } else if (fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); fd < 0) {
        error = Failure("socket", errno);
    } else if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = Failure("bind", errno);
    } else if (::chmod(inside.c_str(), S_IRUSR | S_IWUSR) != 0) {
        error = Failure("chmod", errno);
    } else if (::listen(fd, SOMAXCONN) != 0) {
        error = Failure("listen", errno);
    } else if (::rename(inside.c_str(), path.c_str()) != 0) {
        error = Failure("rename", errno);
    } else {
        ::rmdir(folder.c_str());
        return fd;
    }
    // On any failure the socket, its file and the folder are all removed, so nothing is left
    // beside `path`.
    if (fd >= 0) {
        ::close(fd);
    }
    ::unlink(inside.c_str());
    ::rmdir(folder.c_str());
    return -1;
}

int ConnectLocal(const fs::path& path) {
    sockaddr_un address;
    if (!AddressOf(path, address)) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendLocal(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a gone peer return an error instead of raising SIGPIPE. A partial
        // send loops for the rest, an interrupted one is retried, and a result of zero or any
        // other error returns false.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

}  // namespace tamsel::platform
