/*
 * Drives the automatic refresh of parcels and 全部刷新 over every unsigned parcel, one request at a
 * time. A planner says which parcel is due and when, and a single-shot timer waits for it. Records
 * are read on a worker and handed back on the window's thread, and each result comes in through
 * Take. Take records the outcome, resyncs the planner and the tray counts after a write, shows a
 * notice, and then either goes on with 全部刷新 or schedules again. inFlight_ keeps to one request,
 * and all_ being set holds off the timer. The planner's state is read from the state file in
 * Start, and saved after automatic results, at the end of 全部刷新 and on destruction.
 */
#include "gui/watch/WatchController.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>

#include "core/history/store/HistoryStore.h"
#include "core/watch/WatchStateFile.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtText.h"
#include "gui/watch/DesktopNotifier.h"

namespace tamsel::gui {
namespace {

// An overdue time gives 0 and a far one at most kMaxTimerWait. When that cap fires, OnTimer finds
// nothing due and Schedule looks again.
int MillisecondsUntil(watch::WallTime when, watch::WallTime now) {
    const auto wait = std::clamp<watch::WallClock::duration>(when - now, {}, watch::kMaxTimerWait);
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
}

}  // namespace

WatchController::WatchController(WatchServices services, ParcelRefresher& refresher,
                                 history::HistoryStore& store, WorkerPool& workers, Hooks hooks,
                                 QWidget* progressParent, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      refresher_(refresher),
      store_(store),
      workers_(workers),
      hooks_(std::move(hooks)),
      progressParent_(progressParent),
      planner_(Now(), random_, services_.rules),
      timer_(new QTimer(this)),
      spacing_(new QTimer(this)),
      storeSettle_(new QTimer(this)),
      progressPace_(new QTimer(this)) {
    setObjectName(QStringLiteral("WatchController"));
    timer_->setObjectName(QStringLiteral("时钟_自动刷新"));
    // Single shot: Schedule restarts it each time with the wait until the next due parcel.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &WatchController::OnTimer);
    storeSettle_->setSingleShot(true);
    // Collapses a burst of StoreChanged calls into one read, kStoreSettleMs after the first of
    // them.
    storeSettle_->setInterval(kStoreSettleMs);
    connect(storeSettle_, &QTimer::timeout, this, &WatchController::ReadChangedStore);
    progressPace_->setSingleShot(true);
    connect(progressPace_, &QTimer::timeout, this, [this] {
        ShowProgress();
        UpdateToolTip();
    });
    spacing_->setSingleShot(true);
    // Keeps the spacing wait close to its length, so NextOfRefreshAll seldom finds the spacing
    // still short and has to wait again.
    spacing_->setTimerType(Qt::PreciseTimer);
    connect(spacing_, &QTimer::timeout, this, &WatchController::NextOfRefreshAll);
}

ChangeNotifier& WatchController::Notifier() {
    // Made at the first notice: the session bus is not connected to before the window shows.
    if (!notifier_) {
        if (services_.makeNotifier) {
            notifier_ = services_.makeNotifier(hooks_.balloon);
        } else {
            notifier_ =
                std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus(), hooks_.balloon);
        }
    }
    return *notifier_;
}

WatchController::~WatchController() {
    // Keeps the planner's state of this session.
    SaveState();
}

watch::WallTime WatchController::Now() const {
    // A clock in the services replaces the wall clock.
    return services_.clock ? services_.clock() : watch::WallClockNow();
}

void WatchController::Start(bool autoRefresh) {
    autoRefresh_ = autoRefresh;
    // With no state file the planner keeps what it was built with, and SaveState writes nothing.
    if (!services_.stateFile.empty()) {
        const watch::StateFileRead read = watch::ReadWatchState(services_.stateFile);
        planner_.Restore(read.state, Now());
    }
    // started is emitted only once the first records have been synced and the timer scheduled.
    ReadRecords([this](std::vector<watch::ParcelRecord> records) {
        Resync(std::move(records));
        Q_EMIT started();
    });
}

void WatchController::ReadRecords(std::function<void(std::vector<watch::ParcelRecord>)> then) {
    QPointer<WatchController> self(this);
    workers_.Start(
        [self, &store = store_, &pool = workers_, then = std::move(then)](std::stop_token) {
            std::vector<watch::ParcelRecord> records = ReadParcelRecords(store);
            pool.PostToUi([self, then, records = std::move(records)]() mutable {
                if (self != nullptr) {
                    then(std::move(records));
                }
            });
        });
}

void WatchController::StoreChanged() {
    // The changes of a short while (a write after each result of a quick 全部刷新, entries
    // deleted one after another) are read once, at its end.
    if (!storeSettle_->isActive()) {
        storeSettle_->start();
    }
}

void WatchController::ReadChangedStore() {
    // Only one read runs at a time. Any number of changes during a read become a single further
    // read once it is taken in.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    ReadRecords([this](std::vector<watch::ParcelRecord> records) {
        reading_ = false;
        Resync(std::move(records));
        if (readAgain_) {
            readAgain_ = false;
            ReadChangedStore();
        }
    });
}

void WatchController::Resync(std::vector<watch::ParcelRecord> records) {
    const watch::WallTime now = Now();
    planner_.Sync(records, now);
    counts_ = watch::CountParcels(records, now);
    UpdateToolTip();
    Schedule();
}

void WatchController::SetAutoRefresh(bool on) {
    autoRefresh_ = on;
    Schedule();
}

void WatchController::Schedule() {
    // Holding off while all_ is set lets 全部刷新 run its own pace without the timer interleaving
    // requests.
    if (!autoRefresh_ || all_ || inFlight_) {
        timer_->stop();  // a refresh under way schedules again when it is taken in
        return;
    }
    const watch::WallTime now = Now();
    const std::optional<watch::DueParcel> due = planner_.NextDue(now);
    // With nothing due, the timer still wakes after kMaxTimerWait to look again.
    timer_->start(due ? MillisecondsUntil(due->when, now)
                      : MillisecondsUntil(now + watch::kMaxTimerWait, now));
}

void WatchController::OnTimer() {
    if (!autoRefresh_ || all_ || inFlight_) {
        return;
    }
    const watch::WallTime now = Now();
    const std::optional<watch::DueParcel> due = planner_.NextDue(now);
    if (!due || due->when > now) {
        Schedule();  // nothing due yet; the clock may have moved
        return;
    }
    planner_.MarkSent(due->parcel, now);
    // Blocks Schedule, OnTimer and NextOfRefreshAll until Take clears it.
    inFlight_ = true;
    Q_EMIT requestStarted(due->parcel, true);
    QPointer<WatchController> self(this);
    refresher_.Start(due->parcel, [self](const RefreshResult& result) {
        if (self != nullptr) {
            self->Take(result, true);
        }
    });
}

void WatchController::Take(const RefreshResult& result, bool automatic) {
    inFlight_ = false;
    const watch::WallTime now = Now();
    // A trace the store did not take is no refresh: the next one finds the same change.
    const bool lost = result.decision.write && !result.written;
    // For example, a decision that wants a write the store refused is recorded as Failed, whatever
    // outcome the decision gave.
    planner_.Record(result.parcel, lost ? watch::RefreshOutcome::Failed : result.decision.outcome,
                    now);
    // Without a write the records are as the last read found them (other changes come through
    // StoreChanged): the schedule and the counts stand.
    if (result.written) {
        planner_.Sync(result.records, now);
        counts_ = watch::CountParcels(result.records, now);
    }
    if (result.written && result.decision.notice) {
        const watch::ParcelKey parcel = result.decision.notice->parcel;
        Notifier().Show(ToQString(result.decision.notice->summary),
                        ToQString(result.decision.notice->body), [this, parcel] {
                            if (hooks_.openParcel) {
                                hooks_.openParcel(parcel);
                            }
                        });
    }
    // During 全部刷新 the progress display is paced, and ShowProgressSoon also updates the tooltip.
    if (all_) {
        ++all_->done;
        ShowProgressSoon();
    } else {
        UpdateToolTip();
    }
    Q_EMIT refreshed(result);
    // This also applies to an automatic result that arrives while 全部刷新 waits for it:
    // NextOfRefreshAll returned early and continues here.
    if (all_) {
        NextOfRefreshAll();
    } else {
        // Only automatic results save here; 全部刷新 saves once, at its end.
        if (automatic) {
            SaveState();
        }
        Schedule();
    }
}

void WatchController::RefreshAll() {
    if (all_) {
        return;
    }
    // all_ is set before the read, so Schedule and OnTimer hold off while it runs.
    all_.emplace();
    timer_->stop();
    ReadRecords([this](std::vector<watch::ParcelRecord> records) {
        // A stop before the read came back has already ended the run (nothing was in flight), so
        // nothing is queued.
        if (!all_) {
            return;
        }
        for (const watch::ParcelRecord* record : watch::DistinctParcels(records)) {
            if (!history::IsSigned(record->descriptions)) {
                all_->waiting.push_back(watch::KeyOf(*record));
            }
        }
        all_->total = all_->waiting.size();
        ShowProgress();
        UpdateToolTip();
        // Invalidating lastProgress_ means ShowProgressSoon does not pace the first result.
        lastProgress_.invalidate();  // the first result shows at once
        NextOfRefreshAll();
    });
}

void WatchController::NextOfRefreshAll() {
    if (!all_ || inFlight_) {
        return;  // an automatic refresh on its way: its result calls again
    }
    if (all_->stopping || all_->waiting.empty()) {
        EndRefreshAll();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // For example, with a spacing of 2000 ms and the last request 500 ms ago, this waits 1500 ms;
    // ceil keeps the wait from falling short. lastAllRequest_ is never reset, so the spacing also
    // holds across runs.
    if (lastAllRequest_ && now - *lastAllRequest_ < services_.refreshAllSpacing) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(services_.refreshAllSpacing -
                                                                       (now - *lastAllRequest_));
        spacing_->start(int(left.count()));
        return;
    }
    const watch::ParcelKey parcel = all_->waiting.front();
    all_->waiting.pop_front();
    lastAllRequest_ = now;
    inFlight_ = true;
    Q_EMIT requestStarted(parcel, false);
    QPointer<WatchController> self(this);
    refresher_.Start(parcel, [self](const RefreshResult& result) {
        if (self != nullptr) {
            self->Take(result, false);
        }
    });
}

void WatchController::StopRefreshAll() {
    if (!all_) {
        return;
    }
    all_->stopping = true;
    spacing_->stop();
    // With a request in flight, its Take calls NextOfRefreshAll, which sees stopping and ends the
    // run.
    if (!inFlight_) {
        EndRefreshAll();
    }
}

void WatchController::ShowProgressSoon() {
    if (progressPace_->isActive()) {
        return;  // the update to come shows this result too
    }
    // For example, with a pace of 300 ms and the last show 120 ms ago, the update comes 180 ms
    // later.
    if (lastProgress_.isValid() && lastProgress_.elapsed() < kProgressPaceMs) {
        progressPace_->start(int(kProgressPaceMs - lastProgress_.elapsed()));
        return;
    }
    ShowProgress();
    UpdateToolTip();
}

void WatchController::EndRefreshAll() {
    all_.reset();
    spacing_->stop();
    progressPace_->stop();
    if (progress_ != nullptr) {
        progress_->hide();
    }
    // All of the run's results are saved here in one write, then the timer is scheduled again.
    SaveState();
    UpdateToolTip();
    Schedule();
    Q_EMIT refreshAllEnded();
}

void WatchController::ShowProgress() {
    if (!all_) {
        return;
    }
    // Made once and kept; EndRefreshAll only hides it, and later runs show it again.
    if (progress_ == nullptr) {
        progress_ = new QProgressDialog(progressParent_);
        progress_->setObjectName(QStringLiteral("全部刷新进度"));
        progress_->setWindowTitle(QStringLiteral("全部刷新"));
        progress_->setCancelButtonText(QStringLiteral("停止"));
        progress_->setWindowModality(Qt::NonModal);  // the window answers meanwhile
        // Reaching the maximum neither hides nor resets the dialog; only EndRefreshAll hides it.
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumDuration(0);
        connect(progress_, &QProgressDialog::canceled, this, &WatchController::StopRefreshAll);
    }
    // Each display restarts the pace for ShowProgressSoon.
    lastProgress_.start();
    progress_->setMaximum(int(all_->total));
    progress_->setValue(int(all_->done));
    progress_->setLabelText(
        QStringLiteral("正在刷新未签收的快递：%1 / %2").arg(all_->done).arg(all_->total));
    progress_->show();
}

void WatchController::UpdateToolTip() {
    QString text = ToQString(watch::TrayTooltipText(counts_));
    if (all_) {
        text += QStringLiteral("\n全部刷新 %1 / %2").arg(all_->done).arg(all_->total);
    }
    toolTip_ = text;
    if (hooks_.setToolTip) {
        hooks_.setToolTip(text);
    }
}

void WatchController::SaveState() {
    if (!services_.stateFile.empty()) {
        watch::WriteWatchState(services_.stateFile, planner_.State());
    }
}

}  // namespace tamsel::gui
