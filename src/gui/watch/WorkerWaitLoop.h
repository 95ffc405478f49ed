#pragma once
// The event loop of a worker thread without Qt events: a wait is a plain wait for Wake(), and
// there are no pending events to run. A refresh's fetch waits on it off the window's thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/platform/EventLoop.h"

namespace tamsel::gui {

class WorkerWaitLoop final : public platform::EventLoop {
  public:
    void ProcessPendingEvents() override {}
    void WaitForWake(std::chrono::milliseconds timeout) override;
    void Wake() override;

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int pendingWakes_ = 0;
};

}  // namespace tamsel::gui
