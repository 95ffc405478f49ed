// 全部刷新 of 200 parcels on the way against the demo vendor service on loopback, the spacing
// between requests made 0: how long it takes, and what the window's thread feels meanwhile.
// RefreshAll runs the watch alone on a store; RefreshAllInTheWindow runs it in the real main
// window, whose history list follows every write.
//
// Counters:
//   longest_stall_ms   the longest gap between two ticks of a 1 ms timer on the window's
//                      thread during the run (what a click would wait for at worst); on a
//                      busy machine it also holds the time the thread waited for a core
//   longest_handler_cpu_ms   the most processor time one event's handling took on that
//                      thread (the work itself, whatever the machine's load)
//   rss_before_kb, rss_run1_kb...   the resident memory before the first run and after each
//   writes             records written per run (each parcel once)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchVendorService.h"
#include "Deployment.h"
#include "core/history/store/HistoryStore.h"
#include "gui/app/MainWindow.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtFileDialogs.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/watch/ParcelRefresher.h"
#include "gui/watch/ParcelWatch.h"
#include "gui/watch/WatchController.h"

namespace {

using namespace tamsel;
namespace fs = std::filesystem;

constexpr int kParcels = 200;

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// The demo parcels: kParcels on the way, each with a trace of its own.
fs::path WriteParcels(const fs::path& folder) {
    const fs::path file = folder / "parcels.json";
    std::ofstream out(file);
    out << "{\"parcels\": [\n";
    for (int i = 0; i < kParcels; ++i) {
        out << (i ? ",\n" : "") << "{\"com\": \"yuantong\", \"nu\": \"YT9" << 100000000 + i
            << "\", \"data\": [";
        for (int k = 0; k < 8; ++k) {
            out << (k ? "," : "") << "{\"time\": \"2024-05-0" << 8 - k << " 10:0" << k
                << ":00\", \"context\": \"快件已到达【第" << i << "号转运中心】第" << k
                << "站\", \"ftime\": \"2024-05-0" << 8 - k << " 10:0" << k << ":00\"}";
        }
        out << "]}";
    }
    out << "\n]}\n";
    return file;
}

// The processor time of the calling thread.
std::chrono::nanoseconds ThreadCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The application, timing the handling of each event on its thread while `timing` is set.
class TimedApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        const auto start = ThreadCpu();
        const bool handled = QApplication::notify(receiver, event);
        longestHandler = std::max(longestHandler, ThreadCpu() - start);
        return handled;
    }
    bool timing = false;
    std::chrono::nanoseconds longestHandler{0};
};

TimedApplication& App() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

// What the window's thread felt during one 全部刷新.
struct Feel {
    qint64 longestStallMs = 0;
    std::chrono::nanoseconds longestHandler{0};
};

// Runs 全部刷新 to its end with a 1 ms ticker on the window's thread.
Feel RunToTheEnd(gui::WatchController& watch) {
    QElapsedTimer sinceTick;
    Feel feel;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        feel.longestStallMs = std::max(feel.longestStallMs, sinceTick.restart());
    });
    App().longestHandler = {};
    App().timing = true;
    sinceTick.start();
    ticker.start(1);
    // The window's own loop, sleeping between events as the program's does.
    QEventLoop loop;
    QObject::connect(&watch, &gui::WatchController::refreshAllEnded, &loop, &QEventLoop::quit);
    watch.RefreshAll();
    if (watch.RefreshingAll()) {
        loop.exec();
    }
    ticker.stop();
    App().timing = false;
    feel.longestHandler = App().longestHandler;
    return feel;
}

void Report(benchmark::State& state, long rssBefore, const std::vector<long>& rssAfterRuns,
            const Feel& worst, int writes) {
    state.counters["longest_stall_ms"] = double(worst.longestStallMs);
    state.counters["longest_handler_cpu_ms"] =
        std::chrono::duration<double, std::milli>(worst.longestHandler).count();
    state.counters["rss_before_kb"] = double(rssBefore);
    for (std::size_t i = 0; i < rssAfterRuns.size(); ++i) {
        state.counters["rss_run" + std::to_string(i + 1) + "_kb"] = double(rssAfterRuns[i]);
    }
    state.counters["writes"] = writes;
}

void Worse(Feel& worst, const Feel& run) {
    worst.longestStallMs = std::max(worst.longestStallMs, run.longestStallMs);
    worst.longestHandler = std::max(worst.longestHandler, run.longestHandler);
}

// A store of kParcels records on the way, none with a trace yet.
void FillStore(history::HistoryStore& store) {
    store.EnsureHistoryFiles();
    for (int i = 0; i < kParcels; ++i) {
        store.AddHistoryRecord("YT9" + std::to_string(100000000 + i), "\xD4\xB2\xCD\xA8", "", "",
                               std::string(history::kDefaultRemark));
    }
}

class SilentNotifier final : public gui::ChangeNotifier {
  public:
    void Show(const QString&, const QString&, std::function<void()>) override { ++shown; }
    int shown = 0;
};

void RefreshAll(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("refresh-all-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    bench::VendorServiceProgram service(TAMSEL_BENCH_VENDOR_SERVICE,
                                        {"--parcels", WriteParcels(root).string()});
    if (service.Url().empty()) {
        state.SkipWithError("the demo vendor service did not start");
        return;
    }
    const long rssBefore = ResidentKb();
    std::vector<long> rssAfterRuns;
    Feel worst;
    int writes = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = root / std::to_string(run++);
        fs::create_directories(dir);
        history::HistoryStore store(dir);
        FillStore(store);
        std::atomic<int> changes{0};
        store.SetChangeHandler([&changes] { ++changes; });
        gui::WorkerPool workers;
        web::CookieJar cookies;
        const text::Text base = service.Url() + "/query?type=";
        gui::ParcelRefresher refresher(workers, store, cookies, [base] { return base; });
        gui::WatchServices services;
        services.refreshAllSpacing = std::chrono::milliseconds(0);
        services.makeNotifier = [](auto) { return std::make_unique<SilentNotifier>(); };
        gui::WatchController watch(services, refresher, store, workers, {}, nullptr, nullptr);
        state.ResumeTiming();

        Worse(worst, RunToTheEnd(watch));

        state.PauseTiming();
        workers.WaitForAll();
        writes = changes.load();
        state.ResumeTiming();
        rssAfterRuns.push_back(ResidentKb());
    }
    Report(state, rssBefore, rssAfterRuns, worst, writes);
    fs::remove_all(root);
}

// The same in the real main window, whose history list is rebuilt after the writes.
void RefreshAllInTheWindow(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("refresh-all-window-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    bench::VendorServiceProgram service(TAMSEL_BENCH_VENDOR_SERVICE,
                                        {"--parcels", WriteParcels(root).string()});
    if (service.Url().empty()) {
        state.SkipWithError("the demo vendor service did not start");
        return;
    }
    gui::QtMessageBoxes boxes;
    gui::QtShell shell;
    gui::QtEventLoop loop;
    web::CookieJar cookies;
    const long rssBefore = ResidentKb();
    std::vector<long> rssAfterRuns;
    Feel worst;
    int writes = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = root / std::to_string(run++);
        fs::create_directories(dir);
        history::HistoryStore store(dir);
        FillStore(store);
        gui::QtFileDialogs fileDialogs;  // never opened: 全部刷新 asks for no file
        gui::MainWindowServices services{
            .messageBoxes = boxes,
            .shell = shell,
            .eventLoop = loop,
            .programDir = dir,
            .historyStore = store,
            .vendorBase = service.Url(),
            .remoteConfig = {deployment::kVersion, service.Url() + "/query?type="},
            .endProgram = [](int) {},
            .makeTrayIcon = [] { return std::make_unique<gui::QtTrayIcon>(); },
            .makeWebPane = [](QWidget* parent) { return new QWidget(parent); },
            .cookies = cookies,
            .fileDialogs = fileDialogs,
        };
        services.watch.refreshAllSpacing = std::chrono::milliseconds(0);
        services.watch.makeNotifier = [](auto) { return std::make_unique<SilentNotifier>(); };
        auto window = std::make_unique<gui::MainWindow>(std::move(services));
        window->show();
        window->Workers().WaitForAll();
        gui::WatchController& watch = window->Watch().Controller();
        // The start-up read of the records and the list's first rebuild.
        while (watch.ToolTip().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        int changes = 0;
        QObject::connect(&watch, &gui::WatchController::refreshed,
                         [&changes](const gui::RefreshResult& r) { changes += r.written; });
        state.ResumeTiming();

        Worse(worst, RunToTheEnd(watch));

        state.PauseTiming();
        window->Workers().WaitForAll();
        QCoreApplication::processEvents();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        writes = changes;
        state.ResumeTiming();
        rssAfterRuns.push_back(ResidentKb());
    }
    Report(state, rssBefore, rssAfterRuns, worst, writes);
    fs::remove_all(root);
}

BENCHMARK(RefreshAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RefreshAllInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
