#pragma once
// Starting another program without waiting for it to end. The program uses
// PosixProcessLauncher; tests record what would have been started.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tamsel::platform {

class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` with `arguments` (each its own argv entry after argv[0], passed as
    // they are: no shell, no quoting), detached from this process's session, and waits at
    // most `startWait` for it to be running. True when it was started.
    virtual bool StartDetached(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds startWait) = 0;
};

}  // namespace tamsel::platform
