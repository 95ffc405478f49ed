#pragma once
// One refresh of one parcel, off the window's thread: the query's own request for it, then,
// with the records as they stand once the answer is in, the decision (DecideRefresh) and the
// write of the new trace through the store's find-or-add, as the query by hand writes one.
// The result comes back on the window's thread. The store's change handler rebuilds the list
// after a write, as after any change.

#include <functional>
#include <vector>

#include "core/history/store/HistoryStore.h"
#include "core/watch/ParcelRecord.h"
#include "core/watch/TraceChange.h"
#include "core/web/CookieJar.h"

namespace tamsel::gui {

class WorkerPool;

// The records of the store as the watch reads them.
std::vector<watch::ParcelRecord> ParcelRecordsOf(const std::vector<history::HistoryRecord>& stored);

// Every record of the store, read on the calling thread (a worker's).
std::vector<watch::ParcelRecord> ReadParcelRecords(history::HistoryStore& store,
                                                   history::Status* status = nullptr);

struct RefreshResult {
    watch::ParcelKey parcel;
    watch::RefreshDecision decision;
    // The store took the new trace; a notice is shown only then.
    bool written = false;
    // The parcel's record when the answer came (none: it had gone meanwhile).
    std::optional<watch::ParcelRecord> stored;
    // Every record after the refresh, for the schedule and the tray's counts.
    std::vector<watch::ParcelRecord> records;
};

class ParcelRefresher {
  public:
    // `queryBase` is read on the window's thread when a refresh starts.
    ParcelRefresher(WorkerPool& workers, history::HistoryStore& store, web::CookieJar& cookies,
                    std::function<text::Text()> queryBase);

    // Starts the refresh; `done` runs on the window's thread, unless the pool has gone.
    void Start(const watch::ParcelKey& parcel, std::function<void(const RefreshResult&)> done);

    // How long a request waits for the service (the query's own time-out unless a test
    // shortens it).
    void SetFetchTimeout(int seconds) { timeoutSeconds_ = seconds; }

  private:
    WorkerPool& workers_;
    history::HistoryStore& store_;
    web::CookieJar& cookies_;
    std::function<text::Text()> queryBase_;
    int timeoutSeconds_ = 60;
};

}  // namespace tamsel::gui
