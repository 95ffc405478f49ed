// Start-up with and without the main web pane, side by side: the time until the main window is
// shown (first exposed, from the start of main), and the memory of the program and of the
// browser's helper processes once the pane's page has loaded. The pane's browser comes from the
// built browser module, loaded as the program loads it, once the window has been shown; a third
// run loads the module and makes the browser with the window instead, the alternative to
// waiting. (window_on_screen_bench measures the whole start, loading included, from outside.)
//
// Each variant runs in a fresh process of this program (the browser cannot be set up twice in
// one process), built as the program builds its window, against the vendor's page served on
// 127.0.0.1 by this process. Counters:
//   shown_ms          process start -> main window exposed
//   window_built_ms   the main window's construction, a part of that
//   loaded_ms         process start -> the pane's page loaded (0 without the pane)
//   program_rss_mb    resident memory of the program's own process
//   web_rss_mb        resident memory of its browser processes, summed
//   web_pss_mb        the same, with shared pages counted once (proportional set size)
//   web_processes     how many browser processes there were
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "Deployment.h"
#include "core/history/store/HistoryStore.h"
#include "core/util/RegistryAccess.h"
#include "core/web/CookieJar.h"
#include "gui/app/MainWindow.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtFileDialogs.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/common/XpStyle.h"
#include "gui/webpane/BrowserModule.h"
#include "gui/webpane/WebPaneHost.h"

namespace {

using namespace tamsel;
namespace fs = std::filesystem;

constexpr auto kSettle = std::chrono::milliseconds(2000);

// A field of /proc/<pid>/status or smaps_rollup, in kB.
long ProcField(int pid, const char* file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

int ParentOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    return parent;
}

struct Memory {
    long programKb = 0;
    long webRssKb = 0;
    long webPssKb = 0;
    int webProcesses = 0;
};

// This process and every process below it.
Memory MeasureMemory() {
    Memory memory;
    const int self = ::getpid();
    memory.programKb = ProcField(self, "status", "VmRSS");
    std::map<int, int> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            parents[std::stoi(name)] = ParentOf(std::stoi(name));
        }
    }
    for (const auto& [pid, parent] : parents) {
        int up = parent;
        for (int hops = 0; up > 1 && up != self && hops < 16; ++hops) {
            up = parents.count(up) ? parents[up] : 0;
        }
        if (up == self && pid != self) {
            memory.webRssKb += ProcField(pid, "status", "VmRSS");
            memory.webPssKb += ProcField(pid, "smaps_rollup", "Pss");
            ++memory.webProcesses;
        }
    }
    return memory;
}

// Notes the time of a window's first exposure, the moment it is painted on the screen.
class ExposureClock final : public QObject {
  public:
    explicit ExposureClock(const QElapsedTimer& clock) : clock_(clock) {}
    qint64 exposedMs = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && exposedMs == 0 &&
            static_cast<QWindow*>(watched)->isExposed()) {
            exposedMs = clock_.elapsed();
        }
        return false;
    }

  private:
    const QElapsedTimer& clock_;
};

// One start-up in this process: prints "shown built loaded program web_rss web_pss processes".
enum class Variant { NoPane, Pane, PaneMadeEarly };

// Ends the event loop without closing the window (which would ask before ending).
void EndRun() {
    QCoreApplication::exit(0);
}

int RunVariant(int argc, char** argv, Variant variant, const std::string& vendorBase) {
    const bool withPane = variant != Variant::NoPane;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    gui::UseXpStyle();  // as the program does

    char pattern[] = "/tmp/tamsel-pane-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    gui::QtMessageBoxes boxes;
    gui::QtShell shell;
    gui::QtEventLoop events;
    history::HistoryStore store(dir);
    web::CookieJar cookies;
    gui::QtFileDialogs fileDialogs;
    // A configured navigation sound, so that the mute and the restore run as for a user.
    const fs::path hive = dir / "registry.reg";
    util::RegistryAccess(hive, events)
        .WriteExpandString(
            "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current", "",
            "%SystemRoot%\\Media\\Navigate.wav");

    gui::BrowserModule module(
        std::filesystem::path(TAMSEL_BENCH_BROWSER_MODULE),
        [](const std::string& problem) { std::fprintf(stderr, "%s\n", problem.c_str()); });
    qint64 shownMs = 0;
    qint64 loadedMs = 0;
    const qint64 beforeWindow = sinceStart.elapsed();
    {
        gui::MainWindow window({
            .messageBoxes = boxes,
            .shell = shell,
            .eventLoop = events,
            .programDir = dir,
            .historyStore = store,
            .vendorBase = vendorBase,
            .remoteConfig = {deployment::kVersion, vendorBase + "/query?type="},
            .endProgram = [](int) {},
            .makeTrayIcon = [] { return std::make_unique<gui::QtTrayIcon>(); },
            .makeWebPane = [withPane](QWidget* parent) -> QWidget* {
                return withPane ? new gui::WebPaneHost(parent) : new QWidget(parent);
            },
            .browserPanes = [&module] { return module.Panes(); },
            .cookies = cookies,
            .fileDialogs = fileDialogs,
            .registryHive = hive,
        });
        auto* pane = window.findChild<gui::WebPaneHost*>();
        if (pane != nullptr && variant == Variant::PaneMadeEarly && module.Panes() != nullptr) {
            // As if the browser were made with the window.
            pane->Load(*module.Panes(), QUrl(QString::fromStdString(vendorBase + "/RE100.htm")));
        }
        const qint64 builtMs = sinceStart.elapsed() - beforeWindow;
        if (pane != nullptr) {
            QObject::connect(pane, &gui::WebPaneHost::loadFinished, [&] {
                if (loadedMs == 0) {
                    loadedMs = sinceStart.elapsed();
                    QTimer::singleShot(kSettle, &app, EndRun);
                }
            });
        } else {
            QTimer::singleShot(kSettle, &app, EndRun);
        }
        ExposureClock exposure(sinceStart);
        window.winId();  // the native window, to watch before it shows
        window.windowHandle()->installEventFilter(&exposure);
        window.show();
        while (exposure.exposedMs == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        shownMs = exposure.exposedMs;
        QTimer::singleShot(60'000, &app, EndRun);  // a page that never loads
        QApplication::exec();
        const Memory memory = MeasureMemory();
        std::printf("%lld %lld %lld %ld %ld %ld %d\n", static_cast<long long>(shownMs),
                    static_cast<long long>(builtMs), static_cast<long long>(loadedMs),
                    memory.programKb, memory.webRssKb, memory.webPssKb, memory.webProcesses);
        std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}

// The vendor's information page the pane loads: some forty lines of news with links.
std::string VendorPageHtml() {
    std::string page = "<!doctype html><html><body><h3>Tamsel</h3>";
    for (int i = 0; i < 40; ++i) {
        page += "<p>news item " + std::to_string(i) + " <a href=\"/RE100.htm\">more</a></p>";
    }
    return page + "</body></html>";
}

void StartUp(benchmark::State& state, const char* variant) {
    const bench::LoopbackServer page("/RE100.htm", VendorPageHtml(), "text/html");
    for (auto _ : state) {
        const std::string command = "QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} " +
                                    fs::read_symlink("/proc/self/exe").string() + " --variant " +
                                    variant + " " + page.Url("") + " 2>/dev/null";
        FILE* child = ::popen(command.c_str(), "r");
        long long shown = 0, built = 0, loaded = 0;
        long program = 0, webRss = 0, webPss = 0;
        int processes = 0;
        const int read = std::fscanf(child, "%lld %lld %lld %ld %ld %ld %d", &shown, &built,
                                     &loaded, &program, &webRss, &webPss, &processes);
        ::pclose(child);
        if (read != 7) {
            state.SkipWithError("the start-up did not report");
            break;
        }
        state.SetIterationTime(double(shown) / 1000);
        state.counters["shown_ms"] = double(shown);
        state.counters["window_built_ms"] = double(built);
        state.counters["loaded_ms"] = double(loaded);
        state.counters["program_rss_mb"] = double(program) / 1024;
        state.counters["web_rss_mb"] = double(webRss) / 1024;
        state.counters["web_pss_mb"] = double(webPss) / 1024;
        state.counters["web_processes"] = processes;
    }
}

BENCHMARK_CAPTURE(StartUp, without_pane, "none")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StartUp, with_pane, "pane")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The alternative: the browser made with the window rather than after it has been shown.
BENCHMARK_CAPTURE(StartUp, with_pane_made_early, "early")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--variant") {
        int qtArgc = 1;
        const std::string variant = argv[2];
        return RunVariant(qtArgc, argv,
                          variant == "none"   ? Variant::NoPane
                          : variant == "pane" ? Variant::Pane
                                              : Variant::PaneMadeEarly,
                          argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
