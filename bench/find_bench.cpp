// Finding in the history list, per keystroke, over 10,000 records with 40-line traces (about
// 20 MB of GBK text): the index the list builds once per load beside the plain way, which
// takes every record's texts as they come and lowers them, works out the courier's initials and
// searches them character by character again at every keystroke.
//
//   Build          the index, from a list load's records (once per load, on the loader's worker)
//   Indexed/<i>    one keystroke through the index: the typed text i of kTyped
//   Plain/<i>      the same keystroke the plain way
//   Typing/Indexed the keystrokes of typing kTypedOut one character after another, through the
//                  index, one keystroke per iteration
//   Search/FindBytes/<i>, Search/memmem/<i>
//                  the byte search under the index beside glibc's memmem, over all the records'
//                  descriptions: every hit of the typed text i
// The counter "found" is the number of records found, the same on both sides; "hits" the same
// for both searches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryListData.h"
#include "core/find/ByteSearch.h"
#include "core/find/HistoryFindIndex.h"
#include "core/history/store/HistoryStore.h"
#include "core/text/CodePage.h"
#include "core/tracking/Catalogue.h"

namespace {

using namespace tamsel;

constexpr int kRecords = 10000;
constexpr int kTraceLines = 40;

// What the user types, and why each is there.
struct Typed {
    const char* utf8;
    const char* label;
};
constexpr Typed kTyped[] = {
    {"s", "one letter, in nearly every record"},
    {"sf", "pinyin initials"},
    {"2688", "digits of numbers"},
    {"广州", "a place in traces"},
    {"签收人是", "a phrase of the last trace lines"},
    {"xyz", "nothing: the whole text is searched"},
    {"望江市航空X", "a near miss: nothing, after many partial matches"},
};
constexpr const char* kTypedOut = "SF10000012";

const history::ListResult& List() {
    static const history::ListResult list = bench::MakeHistoryList(kRecords, kTraceLines);
    return list;
}

std::size_t TextBytes(const history::ListResult& list) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < list.numbers.size(); ++i) {
        bytes += list.numbers[i].size() + list.texts[i].remark.size() +
                 list.texts[i].company.size() + list.texts[i].descriptions.size();
    }
    return bytes;
}

// The plain way: every text taken and lowered again, the initials worked out again, and each
// searched character by character.
std::vector<bool> PlainMatches(const history::ListResult& list, std::string_view typed) {
    const text::Text needle = text::ToLowerAscii(text::Trim(typed));
    std::vector<bool> found(list.numbers.size(), needle.empty());
    for (std::size_t i = 0; i < list.numbers.size() && !needle.empty(); ++i) {
        const history::RecordTexts& t = list.texts[i];
        const text::Text fields[] = {
            text::ToLowerAscii(list.numbers[i]),
            text::ToLowerAscii(history::RemarkLabelOf(t.remark)),
            text::ToLowerAscii(t.company),
            text::ToLowerAscii(tracking::PinyinInitialsOf(t.company)),
            text::ToLowerAscii(t.descriptions),
        };
        for (const text::Text& field : fields) {
            if (text::Contains(field, needle)) {
                found[i] = true;
                break;
            }
        }
    }
    return found;
}

std::int64_t CountOf(const std::vector<bool>& found) {
    std::int64_t n = 0;
    for (const bool f : found) {
        n += f ? 1 : 0;
    }
    return n;
}

void Build(benchmark::State& state) {
    const history::ListResult& list = List();
    for (auto _ : state) {
        find::HistoryFindIndex index = find::HistoryFindIndex::Of(list);
        benchmark::DoNotOptimize(index);
    }
    state.counters["MB"] = double(TextBytes(list)) / 1e6;
}

void Indexed(benchmark::State& state) {
    const Typed& typed = kTyped[state.range(0)];
    const find::HistoryFindIndex index = find::HistoryFindIndex::Of(List());
    const text::Text gbk = text::Utf8ToGbk(typed.utf8);
    std::vector<bool> found;
    for (auto _ : state) {
        found = index.Matches(gbk);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(typed.label);
    state.counters["found"] = double(CountOf(found));
}

void Plain(benchmark::State& state) {
    const Typed& typed = kTyped[state.range(0)];
    const text::Text gbk = text::Utf8ToGbk(typed.utf8);
    std::vector<bool> found;
    for (auto _ : state) {
        found = PlainMatches(List(), gbk);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(typed.label);
    state.counters["found"] = double(CountOf(found));
}

// Each iteration is one keystroke of typing kTypedOut, the first character to the last in turn.
void TypingIndexed(benchmark::State& state) {
    const find::HistoryFindIndex index = find::HistoryFindIndex::Of(List());
    const std::string_view out = kTypedOut;
    std::size_t typed = 0;
    for (auto _ : state) {
        typed = typed % out.size() + 1;
        auto found = index.Matches(out.substr(0, typed));
        benchmark::DoNotOptimize(found);
    }
}

// The search under the index beside glibc's memmem: every place where the typed text occurs
// in all the records' descriptions, one after another.
const std::string& AllDescriptions() {
    static const std::string all = [] {
        std::string bytes;
        for (const history::RecordTexts& t : List().texts) {
            bytes += t.descriptions;
        }
        return bytes;
    }();
    return all;
}

template <typename Search>
void CountHits(benchmark::State& state, Search search) {
    const Typed& typed = kTyped[state.range(0)];
    const text::Text needle = text::Utf8ToGbk(typed.utf8);
    const std::string& haystack = AllDescriptions();
    std::int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (std::size_t at = search(haystack, needle, 0); at != std::string::npos;
             at = search(haystack, needle, at + 1)) {
            ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(typed.label);
    state.counters["hits"] = double(hits);
}

void SearchFindBytes(benchmark::State& state) {
    CountHits(state, [](std::string_view h, std::string_view n, std::size_t from) {
        return find::FindBytes(h, n, from);
    });
}

void SearchMemmem(benchmark::State& state) {
    CountHits(state, [](std::string_view h, std::string_view n, std::size_t from) {
        const void* hit = ::memmem(h.data() + from, h.size() - from, n.data(), n.size());
        return hit == nullptr ? std::string::npos
                              : std::size_t(static_cast<const char*>(hit) - h.data());
    });
}

constexpr int kTypedCount = int(std::size(kTyped));

BENCHMARK(Build)->Unit(benchmark::kMillisecond);
BENCHMARK(Indexed)->DenseRange(0, kTypedCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain)->DenseRange(0, kTypedCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingIndexed)->Name("Typing/Indexed")->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFindBytes)
    ->Name("Search/FindBytes")
    ->DenseRange(0, kTypedCount - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SearchMemmem)
    ->Name("Search/memmem")
    ->DenseRange(0, kTypedCount - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
