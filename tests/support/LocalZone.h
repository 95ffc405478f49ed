#pragma once
// Sets the TZ variable (and the C library's idea of the local zone) for as long as it lives, so
// that local times in a test do not depend on the machine's zone. Child processes started
// meanwhile inherit it. A POSIX rule ("CST-8") needs no zone database.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tamsel::test {

class LocalZone {
  public:
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

  private:
    std::optional<std::string> old_;
};

}  // namespace tamsel::test
