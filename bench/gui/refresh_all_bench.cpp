// 全部刷新 of 200 parcels on the way against the demo vendor service on loopback, the spacing
// between requests made 0: how long it takes, and what the window's thread feels meanwhile.
//
// Counters:
//   longest_stall_ms   the longest gap between two ticks of a 1 ms timer on the window's
//                      thread during the run (what a click would wait for at worst)
//   rss_before_kb, rss_after_kb   the resident memory before the first run and after the last
//   writes             records written per run (each parcel once)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/history/store/HistoryStore.h"
#include "gui/app/WorkerPool.h"
#include "gui/watch/ParcelRefresher.h"
#include "gui/watch/WatchController.h"

extern char** environ;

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

class VendorService {
  public:
    explicit VendorService(const fs::path& parcels) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = TAMSEL_BENCH_VENDOR_SERVICE;
        std::string port = "--port", zero = "0", parcelsOption = "--parcels",
                    parcelsFile = parcels.string();
        char* argv[] = {program.data(),       port.data(),        zero.data(),
                        parcelsOption.data(), parcelsFile.data(), nullptr};
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        pollfd ready{out[0], POLLIN, 0};
        while (spawned == 0 && line.find('\n') == std::string::npos &&
               ::poll(&ready, 1, 10000) > 0) {
            char buffer[128];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        const std::string prefix = "listening on ";
        if (line.starts_with(prefix)) {
            url_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
        }
    }
    ~VendorService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Url() const { return url_; }

  private:
    pid_t pid_ = -1;
    std::string url_;
};

class SilentNotifier final : public gui::ChangeNotifier {
  public:
    void Show(const QString&, const QString&, std::function<void()>) override { ++shown; }
    int shown = 0;
};

void RefreshAll(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("refresh-all-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    VendorService service(WriteParcels(root));
    if (service.Url().empty()) {
        state.SkipWithError("the demo vendor service did not start");
        return;
    }
    const long rssBefore = ResidentKb();
    double longestStall = 0;
    int writes = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = root / std::to_string(run++);
        fs::create_directories(dir);
        history::HistoryStore store(dir);
        store.EnsureHistoryFiles();
        for (int i = 0; i < kParcels; ++i) {
            store.AddHistoryRecord("YT9" + std::to_string(100000000 + i), "\xD4\xB2\xCD\xA8", "",
                                   "", std::string(history::kDefaultRemark));
        }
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
        QElapsedTimer sinceTick;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.restart());
        });
        state.ResumeTiming();

        sinceTick.start();
        ticker.start(1);
        watch.RefreshAll();
        while (watch.RefreshingAll()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        ticker.stop();

        state.PauseTiming();
        workers.WaitForAll();
        longestStall = std::max(longestStall, double(stall));
        writes = changes.load();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["rss_before_kb"] = double(rssBefore);
    state.counters["rss_after_kb"] = double(ResidentKb());
    state.counters["writes"] = writes;
    fs::remove_all(root);
}

BENCHMARK(RefreshAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
