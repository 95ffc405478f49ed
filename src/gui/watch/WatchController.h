#pragma once
// The parcel watch of the main window: 全部刷新 (every parcel not signed for, one request at a
// time and spaced, with its progress in the window and the tray's tooltip, and a way to stop
// it), the automatic refresh on the schedule of WatchPlanner (a timer re-asks the planner),
// one notice per real change, and the tray's tooltip with the parcels' counts.
//
// The two never run requests at the same time: while 全部刷新 runs, the timer waits, and its
// results go into the schedule as refreshes by hand. Each refresh is a ParcelRefresher's:
// fetched and written off the window's thread, its result handled here.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/watch/RandomSource.h"
#include "core/watch/TrayStatus.h"
#include "core/watch/WatchPlanner.h"
#include "gui/watch/ParcelRefresher.h"
#include "gui/watch/WatchServices.h"

class QProgressDialog;
class QTimer;

namespace tamsel::gui {

class ChangeNotifier;

class WatchController final : public QObject {
    Q_OBJECT
  public:
    // How long after a change the store is read (StoreChanged), the changes meanwhile with it.
    static constexpr int kStoreSettleMs = 300;
    static constexpr int kProgressPaceMs = 100;

    struct Hooks {
        // The tray's tooltip and balloon.
        std::function<void(const QString&)> setToolTip;
        ChangeNotifier::Balloon balloon;
        // A click on a notice: show the window on this parcel.
        std::function<void(const watch::ParcelKey&)> openParcel;
    };

    // `progressParent` is the window the progress of 全部刷新 shows over.
    WatchController(WatchServices services, ParcelRefresher& refresher,
                    history::HistoryStore& store, WorkerPool& workers, Hooks hooks,
                    QWidget* progressParent, QObject* parent);
    ~WatchController() override;

    // Start-up: the schedule of the last run, the records, the tooltip, and the timer when
    // the automatic refresh is on.
    void Start(bool autoRefresh);

    // 自动刷新 switched on or off.
    void SetAutoRefresh(bool on);
    bool AutoRefresh() const { return autoRefresh_; }

    // "全部刷新": every parcel not signed for, once. Nothing when one runs already.
    void RefreshAll();
    // Its stop: no further request leaves; the one on its way is still taken in.
    void StopRefreshAll();
    bool RefreshingAll() const { return all_.has_value(); }
    // Done and total of the running 全部刷新.
    std::size_t RefreshAllDone() const { return all_ ? all_->done : 0; }
    std::size_t RefreshAllTotal() const { return all_ ? all_->total : 0; }

    // The automatic refresh's timer, and its handler (public for tests).
    QTimer& Timer() { return *timer_; }
    void OnTimer();

    QProgressDialog* Progress() const { return progress_; }
    const watch::WatchPlanner& Planner() const { return planner_; }
    // The store has changed (a query by hand, a delete, a refresh): the schedule and the
    // tooltip follow the records as they stand a moment later (kStoreSettleMs).
    void StoreChanged();
    // The tooltip text last set.
    const QString& ToolTip() const { return toolTip_; }

  Q_SIGNALS:
    // A request leaves for the parcel; `automatic` for the timer's, else 全部刷新's.
    void requestStarted(const tamsel::watch::ParcelKey& parcel, bool automatic);
    // A refresh's result has been taken in (its write, notice, schedule and tooltip).
    void refreshed(const tamsel::gui::RefreshResult& result);
    // 全部刷新 has ended: all done, or stopped.
    void refreshAllEnded();
    // The records were read at start-up, and the schedule and tooltip follow them.
    void started();

  private:
    struct RefreshAllRun {
        std::deque<watch::ParcelKey> waiting;
        std::size_t total = 0;
        std::size_t done = 0;
        bool stopping = false;
    };

    watch::WallTime Now() const;
    void ReadRecords(std::function<void(std::vector<watch::ParcelRecord>)> then);
    void Take(const RefreshResult& result, bool automatic);
    void NextOfRefreshAll();
    void EndRefreshAll();
    void Schedule();
    void UpdateToolTip();
    void ShowProgress();
    // The progress and the tooltip follow the results, at most once every kProgressPaceMs
    // (the last result's shown when that time has passed): redrawn after each result of a
    // quick run, they would keep the window's thread busy.
    void ShowProgressSoon();
    void ReadChangedStore();
    void SaveState();
    void Resync(std::vector<watch::ParcelRecord> records);
    ChangeNotifier& Notifier();

    WatchServices services_;
    ParcelRefresher& refresher_;
    history::HistoryStore& store_;
    WorkerPool& workers_;
    Hooks hooks_;
    QWidget* progressParent_;
    std::unique_ptr<ChangeNotifier> notifier_;
    watch::SeededRandom random_;
    watch::WatchPlanner planner_;
    QTimer* timer_;
    QTimer* spacing_;
    QTimer* storeSettle_;
    QTimer* progressPace_;
    QElapsedTimer lastProgress_;  // the progress last shown
    QProgressDialog* progress_ = nullptr;
    bool autoRefresh_ = false;
    bool inFlight_ = false;  // a request of either kind is on its way
    std::optional<RefreshAllRun> all_;
    std::optional<std::chrono::steady_clock::time_point> lastAllRequest_;
    watch::ParcelCounts counts_;
    QString toolTip_;
    bool reading_ = false;    // a read of the records for Resync is on its way
    bool readAgain_ = false;  // the store changed while it was
};

}  // namespace tamsel::gui
