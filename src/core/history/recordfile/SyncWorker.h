#pragma once
// A thread of the engine's own that runs one piece of work beside the calling thread: the two
// syncs a commit may issue at once (the journal's and its directory's; the two files') then
// cost about one wait for the disk instead of two.
//
// The thread is started on first use and kept until the worker goes: starting a thread for
// every commit costs more than the overlap gains. In a process forked from the one that
// started it the thread does not exist, so there both pieces run one after the other.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/history/recordfile/RecordFileError.h"

namespace tamsel::history {

class SyncWorker {
  public:
    SyncWorker() = default;
    ~SyncWorker();
    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    // Runs `here` on the calling thread and `there` on the worker at the same time, and
    // returns when both have ended: the first failure of the two, or success.
    Status Both(const std::function<Status()>& here, const std::function<Status()>& there);

  private:
    bool Started();
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<Status()>* job_ = nullptr;
    Status result_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
    long owner_ = 0;  // the process that started the thread
};

// Runs both pieces of work, side by side through `worker` when there is one.
Status RunBoth(SyncWorker* worker, const std::function<Status()>& here,
               const std::function<Status()>& there);

}  // namespace tamsel::history
