#pragma once
// The demo vendor service program, started by a test on a free loopback port and stopped
// when the object goes. The service prints "listening on http://127.0.0.1:PORT" once it
// accepts connections; the constructor waits for that line.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tamsel::test {

class VendorServiceProcess {
  public:
    // `options` as on the service's command line (--latest 1.3, --var-body FILE, ...); the
    // port is always --port 0. The access log goes to `accessLog` when given, else to the
    // test's stderr. Fails the test (and leaves Url() empty) when the service does not start.
    explicit VendorServiceProcess(std::vector<std::string> options = {},
                                  const std::filesystem::path& accessLog = {});
    ~VendorServiceProcess();
    VendorServiceProcess(const VendorServiceProcess&) = delete;
    VendorServiceProcess& operator=(const VendorServiceProcess&) = delete;

    // "http://127.0.0.1:PORT", without a trailing "/".
    const std::string& Url() const { return url_; }
    int Port() const { return port_; }

    // The service program and the update archive it serves by default, as built.
    static std::filesystem::path Program();
    static std::filesystem::path BuiltArchive();

  private:
    pid_t pid_ = -1;
    std::string url_;
    int port_ = 0;
};

// A loopback socket that listens and never accepts: the kernel completes every connection,
// and nothing ever answers.
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int socket_ = -1;
    int port_ = 0;
};

// A loopback port on which nothing listens (bound once, then released).
int FreeLoopbackPort();

}  // namespace tamsel::test
