#include "gui/watch/ParcelRefresher.h"

#include <algorithm>

#include "core/tracking/QueryRequest.h"
#include "core/watch/ParcelRefresh.h"
#include "gui/app/WorkerPool.h"
#include "gui/watch/WorkerWaitLoop.h"

namespace tamsel::gui {

std::vector<watch::ParcelRecord> ParcelRecordsOf(
    const std::vector<history::HistoryRecord>& stored) {
    std::vector<watch::ParcelRecord> records;
    records.reserve(stored.size());
    for (const history::HistoryRecord& r : stored) {
        if (r.id < 0) {
            continue;  // marked deleted: no longer a parcel of the history
        }
        records.push_back({r.number, r.company, r.remark, r.times, r.descriptions});
    }
    return records;
}

std::vector<watch::ParcelRecord> ReadParcelRecords(history::HistoryStore& store,
                                                   history::Status* status) {
    history::RecordsResult read;
    // On a worker the store runs the read at once (another thread's operation is waited for),
    // so the completion has run when this returns.
    store.ReadHistoryRecords([&read](const history::RecordsResult& r) { read = r; });
    if (status != nullptr) {
        *status = read.status;
    }
    return ParcelRecordsOf(read.records);
}

ParcelRefresher::ParcelRefresher(WorkerPool& workers, history::HistoryStore& store,
                                 web::CookieJar& cookies, std::function<text::Text()> queryBase)
    : workers_(workers), store_(store), cookies_(cookies), queryBase_(std::move(queryBase)) {}

void ParcelRefresher::Start(const watch::ParcelKey& parcel,
                            std::function<void(const RefreshResult&)> done) {
    const text::Text base = queryBase_();
    const int timeout = timeoutSeconds_;
    workers_.Start([this, parcel, base, timeout, done = std::move(done)](std::stop_token stop) {
        WorkerWaitLoop loop;
        tracking::RandomDigitSource digits(&loop);
        const tracking::QueryReply reply =
            watch::FetchParcelTrace(base, parcel, digits, cookies_, loop, timeout);
        if (stop.stop_requested()) {
            return;  // the window is going: nothing more is written
        }
        RefreshResult result;
        result.parcel = parcel;
        result.records = ReadParcelRecords(store_);
        // The first record of the parcel, the one the store's update finds by its number.
        const auto it = std::find_if(
            result.records.begin(), result.records.end(),
            [&parcel](const watch::ParcelRecord& r) { return watch::KeyOf(r) == parcel; });
        if (it == result.records.end()) {
            // Deleted meanwhile: nothing to write or tell.
            result.decision.outcome = watch::RefreshOutcome::Failed;
        } else {
            result.stored = *it;
            result.decision = watch::DecideRefresh(*it, reply);
        }
        if (result.decision.write) {
            const tracking::HistoryPayload& payload = result.decision.payload;
            history::WriteResult write;
            store_.FindOrAddHistoryRecord(payload.number, payload.company, payload.times,
                                          payload.texts, text::Text(history::kDefaultRemark),
                                          [&write](const history::WriteResult& w) { write = w; });
            result.written = write.outcome == history::WriteOutcome::Written;
            if (result.written) {
                // The record as written, for the counts, without reading the store again.
                watch::ParcelRecord* target = nullptr;
                if (write.added) {
                    target = &result.records.emplace_back();
                    target->remark = text::Text(history::kDefaultRemark);
                } else if (write.position >= 1 &&
                           std::size_t(write.position) <= result.records.size()) {
                    target = &result.records[std::size_t(write.position - 1)];
                }
                if (target != nullptr) {
                    target->number = payload.number;
                    target->company = payload.company;
                    target->times = payload.times;
                    target->descriptions = payload.texts;
                }
            }
        }
        workers_.PostToUi([done, result = std::move(result)] { done(result); });
    });
}

}  // namespace tamsel::gui
