#pragma once
// The event loop of a thread that has no events of its own to run, such as the main thread of
// a command-line tool: ProcessPendingEvents has nothing to do, and WaitForWake sleeps until
// Wake() or the time-out.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/platform/EventLoop.h"

namespace tamsel::platform {

class BlockingEventLoop final : public EventLoop {
  public:
    void ProcessPendingEvents() override {}

    void WaitForWake(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, timeout, [this] { return wake_; });
        wake_ = false;  // each Wake() ends at most one wait
    }

    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            wake_ = true;
        }
        woken_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

}  // namespace tamsel::platform
