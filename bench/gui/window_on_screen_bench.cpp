// The program's start side by side with its two floors, measured from outside the processes
// on a private X server, in one run:
//   bare_widgets_window  a bare Qt Widgets window (bench/gui/floors), the floor of any window
//   bare_web_view        a bare QWebEngineView showing the vendor's page "RE100.htm", the floor
//                        of a window with that page
//   program              the real program, a portable copy in a fresh folder, against the demo
//                        vendor service on loopback (it fetches its configuration before its
//                        window, and its web pane then loads "RE100.htm")
// Each is started TAMSEL_BENCH_STARTS times (10 unless set), taking turns; the figures are
// medians. Counters:
//   map_ms        process start (before the dynamic loader) -> its window mapped
//   page_ms       process start -> the service answered the page (web ones)
//   pss_mib       memory of the process and its browser processes once the page shows,
//                 shared pages counted once (proportional set size)
//   uss_mib       the same processes' pages that no other process shares: PSS also moves
//                 with whatever else on the machine maps the same libraries, this does not
//   page_colours  distinct colours where the page is drawn, once settled: a few for a blank
//                 pane, many once the page shows
//   page_asked    the share of starts whose page the service was asked for
// and on the program's row, its distance to the floors:
//   map_minus_widgets_ms, map_over_widgets, pss_minus_web_view_mib, pss_over_web_view,
//   uss_minus_web_view_mib, page_minus_web_view_ms
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OutsideStart.h"

namespace {

using namespace tamsel::bench;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

enum Subject { kWidgets, kWebView, kProgram, kSubjects };

struct Figures {
    double mapMs = 0;
    double pageMs = 0;
    double pssMib = 0;
    double ussMib = 0;
    double pageColours = 0;
    double pageAsked = 0;
    std::string failure;
};

int Starts() {
    const char* chosen = std::getenv("TAMSEL_BENCH_STARTS");
    const int starts = chosen != nullptr ? std::atoi(chosen) : 10;
    return starts > 0 ? starts : 10;
}

// A portable copy of the program in `dir`: the program, its browser module, its fetch helper and
// the default Config.ini, as a build puts them side by side.
bool CopyProgram(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    const fs::path parts[] = {TAMSEL_BENCH_PROGRAM, TAMSEL_BENCH_BROWSER_MODULE,
                              TAMSEL_BENCH_FETCH_HELPER, TAMSEL_BENCH_CONFIG};
    for (const fs::path& part : parts) {
        fs::copy_file(part, dir / part.filename(), fs::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "window_on_screen_bench: cannot copy %s: %s\n", part.c_str(),
                         error.message().c_str());
            return false;
        }
    }
    return true;
}

// All starts of all subjects, taking turns, once per run of this program.
const std::array<Figures, kSubjects>& Measured() {
    static const std::array<Figures, kSubjects> figures = [] {
        std::array<Figures, kSubjects> result;
        char pattern[] = "/tmp/tamsel-on-screen-XXXXXX";
        const fs::path work = ::mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
        PrivateDisplay display;
        VendorServiceProgram service(TAMSEL_BENCH_VENDOR_SERVICE, {}, work / "service.log");
        if (work.empty() || display.Name().empty() || service.Url().empty() ||
            !CopyProgram(work / "program")) {
            for (Figures& each : result) {
                each.failure = "no private display, vendor service or program copy";
            }
            return result;
        }
        ::mkdir((work / "run").c_str(), 0700);
        const std::vector<std::string> environment = {
            "DISPLAY=" + display.Name(),
            "QT_QPA_PLATFORM=xcb",
            "WAYLAND_DISPLAY=",
            "XDG_RUNTIME_DIR=" + (work / "run").string(),
            "XDG_CONFIG_HOME=" + (work / "config").string(),
        };
        const std::string page = "/RE100.htm";
        std::array<StartSpec, kSubjects> specs = {
            StartSpec{{TAMSEL_BENCH_BARE_WIDGETS}, environment, "", {}},
            StartSpec{
                {TAMSEL_BENCH_BARE_WEB_VIEW, service.Url() + page}, environment, page, {0, 150}},
            StartSpec{{(work / "program" / "tamsel").string(), "--vendor", service.Url()},
                      environment,
                      page,
                      {-150, 150}},
        };
        std::array<std::vector<StartResult>, kSubjects> runs;
        const int starts = Starts();
        for (int i = 0; i < starts; ++i) {
            for (int turn = 0; turn < kSubjects; ++turn) {
                const int subject = (i + turn) % kSubjects;  // each goes first as often
                const bool web = !specs[subject].pagePath.empty();
                runs[subject].push_back(StartFromOutside(display, service, specs[subject],
                                                         milliseconds(30'000),
                                                         milliseconds(web ? 2000 : 300)));
            }
        }
        for (int subject = 0; subject < kSubjects; ++subject) {
            std::vector<double> map, pageMs, pss, uss, colours;
            int asked = 0;
            for (const StartResult& run : runs[subject]) {
                if (!run.failure.empty()) {
                    result[subject].failure = run.failure;
                }
                map.push_back(run.mapMs);
                pss.push_back(run.pssMib);
                uss.push_back(run.ussMib);
                colours.push_back(run.pageColours);
                if (run.pageAsked) {
                    pageMs.push_back(run.pageMs);
                    ++asked;
                }
            }
            result[subject].mapMs = Median(map);
            result[subject].pageMs = Median(pageMs);
            result[subject].pssMib = Median(pss);
            result[subject].ussMib = Median(uss);
            result[subject].pageColours = Median(colours);
            result[subject].pageAsked = double(asked) / double(runs[subject].size());
        }
        std::error_code ignored;
        fs::remove_all(work, ignored);
        return result;
    }();
    return figures;
}

void OnScreen(benchmark::State& state, Subject subject) {
    const auto& all = Measured();
    const Figures& figures = all[subject];
    for (auto _ : state) {
        if (!figures.failure.empty()) {
            state.SkipWithError(figures.failure.c_str());
            break;
        }
        state.SetIterationTime(figures.mapMs / 1000);
    }
    state.counters["map_ms"] = figures.mapMs;
    state.counters["pss_mib"] = figures.pssMib;
    state.counters["uss_mib"] = figures.ussMib;
    if (subject != kWidgets) {
        state.counters["page_ms"] = figures.pageMs;
        state.counters["page_colours"] = figures.pageColours;
        state.counters["page_asked"] = figures.pageAsked;
    }
    if (subject == kProgram) {
        state.counters["map_minus_widgets_ms"] = figures.mapMs - all[kWidgets].mapMs;
        state.counters["map_over_widgets"] = figures.mapMs / all[kWidgets].mapMs;
        state.counters["pss_minus_web_view_mib"] = figures.pssMib - all[kWebView].pssMib;
        state.counters["pss_over_web_view"] = figures.pssMib / all[kWebView].pssMib;
        state.counters["uss_minus_web_view_mib"] = figures.ussMib - all[kWebView].ussMib;
        state.counters["page_minus_web_view_ms"] = figures.pageMs - all[kWebView].pageMs;
    }
}

BENCHMARK_CAPTURE(OnScreen, bare_widgets_window, kWidgets)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OnScreen, bare_web_view, kWebView)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OnScreen, program, kProgram)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
