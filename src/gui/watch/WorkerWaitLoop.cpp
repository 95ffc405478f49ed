#include "gui/watch/WorkerWaitLoop.h"

namespace tamsel::gui {

void WorkerWaitLoop::WaitForWake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, timeout, [this] { return pendingWakes_ > 0; });
    // Each Wake() ends at most one wait, one that came before it included.
    if (pendingWakes_ > 0) {
        --pendingWakes_;
    }
}

void WorkerWaitLoop::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++pendingWakes_;
    }
    woken_.notify_one();
}

}  // namespace tamsel::gui
