#pragma once
// Lets one operation at a time run, from any thread, without ever blocking a thread on
// itself.
//
// Run(work) on a free gate runs `work` at once. When another thread's operation holds the
// gate, the call waits for it; waiting threads are served in the order they came. When the calling
// thread's own operation holds it (the work let pending events run and a handler asked for another
// operation), the new work is queued and Run returns false at once; the queue runs on that thread,
// in order, right after the operation that holds the gate has ended and released it.
//
// `work` returns its completion, which runs after the gate has been released, so a
// completion may start further operations without being deferred.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tamsel::history {

class OperationGate {
  public:
    using Completion = std::function<void()>;
    using Work = std::function<Completion()>;

    // True when `work` ran before the call returned, false when it was deferred.
    bool Run(Work work);
    bool HeldByThisThread() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable free_;
    bool held_ = false;
    std::uint64_t nextTicket_ = 0;  // waiters are served in ticket order
    std::uint64_t serving_ = 0;
    std::thread::id holder_;
    std::deque<Work> deferred_;
};

}  // namespace tamsel::history
