#pragma once
// Loopback ports for tests of what happens when nothing, or nothing useful, is at the far end.

#include <string>

namespace tamsel::test {

// A loopback port on which nothing listens: kept bound, without listening, until the test
// program ends, so that connections to it are refused and no server can take it meanwhile.
int UnusedLoopbackPort();

// A loopback socket that listens and never accepts: the kernel completes every connection,
// and nothing ever answers. The socket is closed when the object goes.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT", without a trailing "/".
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace tamsel::test
