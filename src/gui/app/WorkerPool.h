#pragma once
// Worker threads of a window. A worker computes off the user-interface thread and hands its
// control updates to that thread with PostToUi(). The pool owns its threads: destroying it
// asks them to stop and waits for them, and drops the updates not yet run, so no worker
// outlives the window it writes into.

#include <QObject>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tamsel::gui {

class WorkerPool final : public QObject {
    Q_OBJECT
  public:
    explicit WorkerPool(QObject* parent = nullptr);
    ~WorkerPool() override;

    // Starts `work` on a new thread. Long work should look at the token and end early.
    void Start(std::function<void(std::stop_token)> work);

    // Runs `update` on the thread this pool belongs to (the user-interface thread), unless the
    // pool is gone by then. Callable from any thread.
    void PostToUi(std::function<void()> update);

    // Waits for every worker started so far. For tests and orderly ends.
    void WaitForAll();

  private:
    struct Worker {
        std::jthread thread;
        bool done = false;
    };
    void ReapFinished();

    std::mutex mutex_;
    std::list<Worker> workers_;
};

}  // namespace tamsel::gui
