#pragma once
// The main window against the demo vendor service program, started on a free loopback port
// with the flags a test asks for. The URL on the wire is read back from the service's access
// log, which names every request target exactly as it arrived.

#include <optional>

#include "QueryWindowFixture.h"
#include "core/web/RecordingServer.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::test {

class QueryFixture : public QueryWindowFixture {
  public:
    // Starts the service with `flags` (--slow MS, --huge, --capital-context, --escapes, --html),
    // stopping the one that ran before, and opens a new window on its query base. The history
    // files stay.
    void OpenOnService(const std::vector<std::string>& flags = {}) {
        window.reset();
        service_.reset();
        accessLog_ = logs_ / ("access-" + std::to_string(++services_) + ".log");
        service_.emplace(flags, accessLog_);
        ASSERT_FALSE(service_->Url().empty());
        OpenWith(service_->Url() + "/query?type=");
    }

    // The targets of the /query requests the running service has answered, in order. The
    // service logs a request once its answer has gone out, so this first waits (a while) for
    // `atLeast` of them.
    std::vector<std::string> QueryTargets(std::size_t atLeast = 0) {
        std::vector<std::string> targets;
        WaitUntil(
            [&] {
                targets = ReadQueryTargets();
                return targets.size() >= atLeast;
            },
            std::chrono::seconds(10));
        return targets;
    }

    // The value of `key` in a request target ("" when it has none), as it stands on the wire.
    static std::string RawParameter(const std::string& target, const std::string& key) {
        const std::size_t query = target.find('?');
        for (std::size_t at = query; at != std::string::npos; at = target.find('&', at + 1)) {
            if (target.compare(at + 1, key.size() + 1, key + "=") == 0) {
                const std::size_t from = at + key.size() + 2;
                return target.substr(from, target.find('&', from) - from);
            }
        }
        return {};
    }

  private:
    std::vector<std::string> ReadQueryTargets() const {
        // "vendor-service: 127.0.0.1 GET <target> <status> <size>"
        const std::string log = TempDir::ReadFile(accessLog_);
        std::vector<std::string> targets;
        const std::string mark = " GET /query";
        for (std::size_t at = log.find(mark); at != std::string::npos;
             at = log.find(mark, at + 1)) {
            const std::size_t from = at + 5;
            targets.push_back(log.substr(from, log.find(' ', from) - from));
        }
        return targets;
    }

    TempDir logs_;
    std::filesystem::path accessLog_;
    int services_ = 0;
    std::optional<VendorServiceProcess> service_;
};

}  // namespace tamsel::test
