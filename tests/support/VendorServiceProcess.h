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

}  // namespace tamsel::test
