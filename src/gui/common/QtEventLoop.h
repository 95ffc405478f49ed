#pragma once
// The user-interface thread's event loop on Qt: pending events run on request, and a wait runs
// a nested QEventLoop until Wake() or the time-out.

#include <chrono>
#include <mutex>
#include <vector>

#include "core/platform/EventLoop.h"

class QEventLoop;

namespace tamsel::gui {

class QtEventLoop final : public platform::EventLoop {
  public:
    void ProcessPendingEvents() override;
    void WaitForWake(std::chrono::milliseconds timeout) override;
    void Wake() override;

  private:
    std::mutex mutex_;
    // Wakes not yet consumed by a wait.
    int pendingWakes_ = 0;
    // The running waits, innermost last: a handler inside a wait may wait again.
    std::vector<QEventLoop*> waits_;
};

}  // namespace tamsel::gui
