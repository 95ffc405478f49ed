#include "core/history/recordfile/SyncWorker.h"

#include <unistd.h>

namespace tamsel::history {
namespace {

// Without a worker: `here`, then `there`; the first failure is the result.
Status OneAfterTheOther(const std::function<Status()>& here, const std::function<Status()>& there) {
    Status first = here();
    Status second = there();
    return first.ok() ? second : first;
}

}  // namespace

SyncWorker::~SyncWorker() {
    if (!thread_.joinable()) {
        return;
    }
    if (owner_ != long(::getpid())) {
        // A forked copy: the thread lives only in the parent, so neither join nor detach
        // may touch it here; its handle is let go without its destructor.
        static_cast<void>(new std::thread(std::move(thread_)));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool SyncWorker::Started() {
    if (!thread_.joinable()) {
        owner_ = long(::getpid());
        thread_ = std::thread([this] { Loop(); });
        return true;
    }
    return owner_ == long(::getpid());
}

void SyncWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
        if (quit_) {
            return;
        }
        const auto* job = job_;
        lock.unlock();
        Status status = (*job)();
        lock.lock();
        result_ = std::move(status);
        job_ = nullptr;
        busy_ = false;
        done_.notify_one();
    }
}

Status SyncWorker::Both(const std::function<Status()>& here, const std::function<Status()>& there) {
    if (!Started()) {
        return OneAfterTheOther(here, there);
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &there;
        busy_ = true;
    }
    wake_.notify_one();
    Status first = here();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    return first.ok() ? std::move(result_) : first;
}

Status RunBoth(SyncWorker* worker, const std::function<Status()>& here,
               const std::function<Status()>& there) {
    return worker != nullptr ? worker->Both(here, there) : OneAfterTheOther(here, there);
}

}  // namespace tamsel::history
