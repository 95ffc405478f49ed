#pragma once
// A worker's call on the user-interface thread: the worker waits for the answer, e.g. of a
// message box that must open on that thread on its behalf.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "gui/app/WorkerPool.h"

namespace tamsel::gui {

// Runs `call` on the user-interface thread of `pool` and returns its result. Nothing when the
// worker is asked to stop meanwhile (the pool is going and drops the call), so a worker never
// waits for a window that will not come.
template <typename R>
std::optional<R> CallOnUi(WorkerPool& pool, std::stop_token stop, std::function<R()> call) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable_any arrived;
        std::optional<R> value;
    };
    auto answer = std::make_shared<Answer>();
    pool.PostToUi([answer, call = std::move(call)] {
        R value = call();
        {
            std::lock_guard lock(answer->mutex);
            answer->value = std::move(value);
        }
        answer->arrived.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait(lock, stop, [&answer] { return answer->value.has_value(); });
    return answer->value;
}

}  // namespace tamsel::gui
