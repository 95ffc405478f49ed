#pragma once
// Local (AF_UNIX) stream sockets for the one-copy check: a listening socket that only this
// user can reach, and a connection to one. Descriptors are close-on-exec; the caller closes.

#include <filesystem>
#include <string>
#include <string_view>

namespace tamsel::platform {

// Listens on `path`, which must not exist. The socket is made in a private folder beside it
// and moved into place, so it is never reachable by others, not even for a moment. A
// non-blocking descriptor, or -1 with `error` saying why.
int ListenLocal(const std::filesystem::path& path, std::string& error);

// Connects to the socket at `path`: a blocking descriptor, or -1 when nothing listens there.
int ConnectLocal(const std::filesystem::path& path);

// Sends all of `bytes` on a connected socket; false when the peer has gone (which raises no
// SIGPIPE) or the socket would block.
bool SendLocal(int fd, std::string_view bytes);

}  // namespace tamsel::platform
