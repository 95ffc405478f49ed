// From the start to the main window shown, with the remote configuration fetched from the demo
// vendor service program on loopback, and the fetch's share of it measured in the same run.
//
//   StartUp            the start step by step as StartProgram does it: fetch /Var.asp, make the
//                      main window, show it until the platform has exposed it. The counters
//                      fetch_ms and window_ms split each iteration's time between the two.
//   StartProgram       the same through gui::StartProgram itself, for the total.
//   WindowWithoutFetch the window alone, with the configuration given: the start as it would
//                      be without the fetch.
//
// Runs offscreen (QT_QPA_PLATFORM=offscreen unless set), with a plain widget in place of the
// web pane, so that the browser engine's own start does not drown the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <string>

#include "BenchVendorService.h"
#include "Deployment.h"
#include "core/history/store/HistoryStore.h"
#include "core/settings/RemoteConfig.h"
#include "core/web/CookieJar.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ProgramStart.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtFileDialogs.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/common/XpStyle.h"

namespace {

using namespace tamsel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bench::VendorServiceProgram& Service() {
    // The vendor service program on a free port, for the whole run.
    static bench::VendorServiceProgram service(TAMSEL_BENCH_VENDOR_SERVICE);
    return service;
}

// The program's services on a fresh program directory.
// The directory is made before the members that are built on it (the history store).
fs::path FreshDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tamsel-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::temp_directory_path();
}

struct Program {
    ~Program() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    gui::MainWindowServices Services() {
        return {
            .messageBoxes = boxes,
            .shell = shell,
            .eventLoop = loop,
            .programDir = dir,
            .historyStore = store,
            .vendorBase = Service().Url(),
            .remoteConfig = {},
            .endProgram = [](int) {},
            .makeTrayIcon = [] { return std::make_unique<gui::QtTrayIcon>(); },
            .makeWebPane = [](QWidget* parent) { return new QWidget(parent); },
            .cookies = cookies,
            .fileDialogs = fileDialogs,
        };
    }

    fs::path dir = FreshDirectory();
    gui::QtMessageBoxes boxes;
    gui::QtFileDialogs fileDialogs;
    gui::QtShell shell;
    gui::QtEventLoop loop;
    history::HistoryStore store{dir};
    web::CookieJar cookies;
};

// Shows the window and runs events until the platform has exposed it (at most 5 s).
void ShowUntilExposed(gui::MainWindow& window) {
    window.show();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
           Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Ends a window outside the measured time: its workers finish first.
void Close(std::unique_ptr<gui::MainWindow>& window) {
    if (window) {
        window->Workers().WaitForAll();
        window.reset();
    }
    QCoreApplication::processEvents();
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void StartUp(benchmark::State& state) {
    Program program;
    double fetchMs = 0;
    double windowMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        gui::MainWindowServices services = program.Services();
        settings::RemoteConfig config =
            settings::FetchRemoteConfig(services.vendorBase, program.cookies, services.eventLoop);
        const auto fetched = Clock::now();
        if (!settings::IsUsable(config)) {
            state.SkipWithError("the vendor service gave no usable configuration");
            break;
        }
        services.remoteConfig = std::move(config);
        auto window = std::make_unique<gui::MainWindow>(std::move(services));
        ShowUntilExposed(*window);
        const auto shown = Clock::now();
        fetchMs += Ms(fetched - start);
        windowMs += Ms(shown - fetched);
        state.PauseTiming();
        Close(window);
        state.ResumeTiming();
    }
    state.counters["fetch_ms"] = benchmark::Counter(fetchMs, benchmark::Counter::kAvgIterations);
    state.counters["window_ms"] = benchmark::Counter(windowMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void StartProgram(benchmark::State& state) {
    Program program;
    for (auto _ : state) {
        auto window = gui::StartProgram(program.Services());
        if (!window) {
            state.SkipWithError("the vendor service gave no usable configuration");
            break;
        }
        ShowUntilExposed(*window);
        state.PauseTiming();
        Close(window);
        state.ResumeTiming();
    }
}
BENCHMARK(StartProgram)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void WindowWithoutFetch(benchmark::State& state) {
    Program program;
    for (auto _ : state) {
        gui::MainWindowServices services = program.Services();
        services.remoteConfig = {deployment::kVersion, Service().Url() + "/query?type="};
        auto window = std::make_unique<gui::MainWindow>(std::move(services));
        ShowUntilExposed(*window);
        state.PauseTiming();
        Close(window);
        state.ResumeTiming();
    }
}
BENCHMARK(WindowWithoutFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    gui::UseXpStyle();  // as the program does
    QApplication::setQuitOnLastWindowClosed(false);
    // The offscreen platform has no tray; its complaint about that on every window is noise.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect=false"));
    if (Service().Url().empty()) {
        std::fprintf(stderr, "startup_bench: the vendor service did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
