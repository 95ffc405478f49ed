#include "core/history/store/OperationGate.h"

namespace tamsel::history {

bool OperationGate::HeldByThisThread() const {
    std::lock_guard lock(mutex_);
    return held_ && holder_ == std::this_thread::get_id();
}

bool OperationGate::Run(Work work) {
    {
        std::unique_lock lock(mutex_);
        if (held_ && holder_ == std::this_thread::get_id()) {
            deferred_.push_back(std::move(work));
            return false;
        }
        // Served in the order of arrival, so a thread that asks again and again cannot
        // starve another one (the list rebuild on its worker).
        const std::uint64_t ticket = nextTicket_++;
        free_.wait(lock, [&] { return !held_ && serving_ == ticket; });
        held_ = true;
        holder_ = std::this_thread::get_id();
    }
    std::deque<Work> pending;
    Completion completion;
    {
        // Released even when the work throws; the deferred work goes with this thread.
        struct Release {
            OperationGate& gate;
            std::deque<Work>& pending;
            ~Release() {
                std::lock_guard lock(gate.mutex_);
                pending = std::move(gate.deferred_);
                gate.deferred_.clear();
                gate.held_ = false;
                gate.holder_ = {};
                ++gate.serving_;
                gate.free_.notify_all();
            }
        } release{*this, pending};
        completion = work();
    }
    if (completion) {
        completion();
    }
    for (auto& next : pending) {
        Run(std::move(next));
    }
    return true;
}

}  // namespace tamsel::history
