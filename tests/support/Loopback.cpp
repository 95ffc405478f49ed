#include "support/Loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace tamsel::test {
namespace {

// A TCP socket bound to a free loopback port; `port` is 0 when binding failed.
int LoopbackSocket(int& port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    port = 0;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    return sock;
}

}  // namespace

int UnusedLoopbackPort() {
    // The socket stays bound, without listening, until the test program ends: a connection
    // to the port is refused, and no other process can take the port meanwhile. Released at
    // once, it went now and then to a server that another test started next (a demo vendor
    // service answering where nothing should).
    int port = 0;
    static std::vector<int> held;
    held.push_back(LoopbackSocket(port));
    return port;
}

SilentListener::SilentListener() {
    socket_ = LoopbackSocket(port_);
    EXPECT_NE(port_, 0) << "no loopback port to listen on";
    EXPECT_EQ(::listen(socket_, 16), 0);
}

SilentListener::~SilentListener() {
    ::close(socket_);
}

}  // namespace tamsel::test
