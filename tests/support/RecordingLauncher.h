#pragma once
// A process launcher for tests: records what would have been started, starts nothing.

#include <vector>

#include "core/platform/ProcessLauncher.h"

namespace tamsel::test {

class RecordingLauncher final : public platform::ProcessLauncher {
  public:
    struct Start {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds startWait;
    };

    bool StartDetached(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       std::chrono::milliseconds startWait) override {
        starts.push_back({program, arguments, startWait});
        return true;
    }

    std::vector<Start> starts;
};

}  // namespace tamsel::test
