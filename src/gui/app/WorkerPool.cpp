#include "gui/app/WorkerPool.h"

namespace tamsel::gui {

WorkerPool::WorkerPool(QObject* parent) : QObject(parent) {}

WorkerPool::~WorkerPool() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) {
        worker.thread.request_stop();
    }
    // Joined here, before ~QObject drops this object's pending posted updates: a worker can
    // no longer post once it has been joined.
    workers.clear();
}

void WorkerPool::Start(std::function<void(std::stop_token)> work) {
    std::lock_guard lock(mutex_);
    ReapFinished();
    Worker& worker = workers_.emplace_back();
    worker.thread = std::jthread([this, &worker, work = std::move(work)](std::stop_token stop) {
        work(stop);
        std::lock_guard lock(mutex_);
        worker.done = true;
    });
}

void WorkerPool::PostToUi(std::function<void()> update) {
    QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection);
}

void WorkerPool::WaitForAll() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // Joined, not destroyed: a jthread's destructor would ask it to stop first.
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

void WorkerPool::ReapFinished() {
    // Called with the lock held; a finished worker's thread has left its lambda body or is
    // about to, so joining it is short.
    workers_.remove_if([](Worker& worker) { return worker.done; });
}

}  // namespace tamsel::gui
