#pragma once
// The calling thread's event loop, as core sees it: long work on the user-interface thread
// lets pending events run so the window stays responsive, and waits keep handling events.
// The gui implements it with Qt; tests implement it without Qt.

#include <chrono>

namespace tamsel::platform {

class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // Runs the events that are pending for the calling thread, then returns.
    virtual void ProcessPendingEvents() = 0;

    // Runs events as they arrive until Wake() is called or `timeout` has passed. A Wake() that
    // came before this call ends the next wait at once. Each Wake() ends at most one wait.
    virtual void WaitForWake(std::chrono::milliseconds timeout) = 0;

    // Ends the current (or next) WaitForWake(). Callable from any thread.
    virtual void Wake() = 0;
};

}  // namespace tamsel::platform
