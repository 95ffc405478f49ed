// One tracking query of a 500-line trace, in its two halves, side by side: the fetch alone
// (TimedFetch on loopback with the UTF-8 to GBK conversion) and the local part that follows it
// (the trace lines taken out of the reply, the row texts made, the history record written).
// The local part is also measured piece by piece. The row texts are the UTF-16 cells the
// trace list receives; putting them into the widget is Qt's work and not measured here.
// TAMSEL_BENCH_DIR chooses where the directory of the history files goes (see BenchDirectory).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/history/store/HistoryStore.h"
#include "core/text/CodePage.h"
#include "core/tracking/QueryReply.h"
#include "core/web/CookieJar.h"
#include "core/web/TimedFetch.h"

namespace {

using namespace tamsel;
namespace fs = std::filesystem;

constexpr int kLines = 500;
constexpr int kOtherRecords = 100;
const std::string kNumber = "YT5000000001";

// The service's reply (UTF-8), newest line first.
const std::string kReply = [] {
    std::string reply =
        R"({"message":"ok","nu":"YT5000000001","ischeck":"1","condition":"F00","com":"yuantong",)"
        R"("status":"200","state":"3","data":[)";
    for (int i = kLines; i > 0; --i) {
        const std::string time = "2024-05-" + std::to_string(10 + i / 100) + " " +
                                 std::to_string(10 + i % 14) + ":" + std::to_string(10 + i % 50) +
                                 ":00";
        reply += R"({"time":")" + time +
                 R"(","context":"快件已从【青禾市转运中心】发出，下一站【云溪县集散点)" +
                 std::to_string(i) + R"(号】","ftime":")" + time + R"("})";
        reply += i > 1 ? "," : "";
    }
    return reply + "]}";
}();
const std::string kGbkReply = text::Utf8ToGbk(kReply);

// A history of 101 records, the queried number among them, and its records' numbers in list
// order, as the history list holds them.
struct History {
    History() {
        store = std::make_unique<history::HistoryStore>(dir);
        store->EnsureHistoryFiles();
        for (int i = 0; i < kOtherRecords; ++i) {
            store->AddHistoryRecord("SF" + std::to_string(1000000000 + i), "X", "t\r\n", "c\r\n",
                                    std::string(history::kDefaultRemark));
        }
        store->AddHistoryRecord(kNumber, "Y", "", "", std::string(history::kDefaultRemark));
        store->ReloadHistoryList([this](const history::ListResult& r) { numbers = r.numbers; });
    }
    ~History() {
        store.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir = bench::BenchDirectory("query-bench");
    std::unique_ptr<history::HistoryStore> store;
    std::vector<text::Text> numbers;
};

// The texts of the rows' three cells, as the trace list gets them.
std::vector<std::u16string> RowTexts(const std::vector<tracking::TraceLine>& lines) {
    std::vector<std::u16string> cells;
    cells.reserve(lines.size() * 3);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        cells.emplace_back(id.begin(), id.end());
        cells.push_back(text::GbkToUtf16(lines[i].ftime));
        cells.push_back(text::GbkToUtf16(lines[i].context));
    }
    return cells;
}

// False when the record was not written.
bool Store(History& history, const std::vector<tracking::TraceLine>& lines) {
    const tracking::HistoryPayload payload = tracking::HistoryPayloadOf(kNumber, "Y", lines);
    const int position = history::FindHistoryNumber(history.numbers, kNumber);
    bool written = false;
    history.store->UpdateHistoryTrace(payload.number, payload.company, payload.times, payload.texts,
                                      position, [&written](const history::WriteResult& r) {
                                          written = r.outcome == history::WriteOutcome::Written &&
                                                    r.position == kOtherRecords + 1;
                                      });
    return written;
}

void BM_FetchAlone(benchmark::State& state) {
    static bench::LoopbackServer server("/query", kReply, "application/json;charset=UTF-8");
    web::CookieJar jar;
    bench::WakeOnlyLoop loop;
    web::FetchOptions options;
    options.conversion = web::Conversion::Utf8ToGbk;
    for (auto _ : state) {
        std::string url = server.Url("/query?type=yuantong&postid=" + kNumber);
        const std::string reply = web::TimedFetch(url, options, jar, loop);
        if (reply.size() != kGbkReply.size()) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
}
BENCHMARK(BM_FetchAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LocalPart(benchmark::State& state) {
    History history;
    for (auto _ : state) {
        const tracking::QueryReply read = tracking::ReadQueryReply(kGbkReply);
        if (read.lines.size() != std::size_t(kLines)) {
            state.SkipWithError("wrong line count");
            break;
        }
        benchmark::DoNotOptimize(RowTexts(read.lines));
        if (!Store(history, read.lines)) {
            state.SkipWithError("not stored");
            break;
        }
    }
}
BENCHMARK(BM_LocalPart)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LocalExtraction(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracking::ReadQueryReply(kGbkReply));
    }
}
BENCHMARK(BM_LocalExtraction)->Unit(benchmark::kMillisecond);

void BM_LocalRows(benchmark::State& state) {
    const auto lines = tracking::ReadQueryReply(kGbkReply).lines;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RowTexts(lines));
    }
}
BENCHMARK(BM_LocalRows)->Unit(benchmark::kMillisecond);

void BM_LocalStoring(benchmark::State& state) {
    History history;
    const auto lines = tracking::ReadQueryReply(kGbkReply).lines;
    for (auto _ : state) {
        if (!Store(history, lines)) {
            state.SkipWithError("not stored");
            break;
        }
    }
}
BENCHMARK(BM_LocalStoring)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
