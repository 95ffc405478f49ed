#pragma once
// ProcessLauncher on posix_spawn: the child gets a session of its own (so closing this
// program's terminal does not end it), the default signal mask, and this environment. A start
// waits for nothing: posix_spawn returns once the child's exec is done, so the start wait is
// not needed here.

#include <sys/types.h>

#include "core/platform/ProcessLauncher.h"

namespace tamsel::platform {

class PosixProcessLauncher final : public ProcessLauncher {
  public:
    bool StartDetached(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       std::chrono::milliseconds startWait) override;

    // The child of the last successful start, for a caller that outlives it and reaps it.
    pid_t LastChild() const { return lastChild_; }

  private:
    pid_t lastChild_ = -1;
};

}  // namespace tamsel::platform
