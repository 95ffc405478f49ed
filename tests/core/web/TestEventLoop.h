#pragma once
// A Qt-free event loop for tests: events are callbacks posted from any thread and run on the
// thread that pumps the loop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "core/platform/EventLoop.h"

namespace tamsel::test {

class TestEventLoop final : public platform::EventLoop {
  public:
    void Post(std::function<void()> event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    void ProcessPendingEvents() override {
        ++processCalls;
        std::deque<std::function<void()>> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(events_);
        }
        for (auto& event : pending) {
            event();
        }
    }

    void WaitForWake(std::chrono::milliseconds timeout) override {
        ++waitCalls;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait_until(lock, deadline, [this] { return woken_ || !events_.empty(); });
            if (woken_) {
                woken_ = false;
                return;
            }
            if (events_.empty()) {
                return;  // timed out
            }
            auto event = std::move(events_.front());
            events_.pop_front();
            lock.unlock();
            event();  // may itself wait on this loop
            lock.lock();
        }
    }

    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        changed_.notify_all();
    }

    // Only touched on the pumping thread.
    int waitCalls = 0;
    int processCalls = 0;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> events_;
    bool woken_ = false;
};

}  // namespace tamsel::test
