// The tracking query's regular expression over a large reply, PCRE2 (RegexMatcher) beside
// libstdc++ std::regex, and PinyinOf over a large text.
//
// std::regex recurses once per character it tries, so long inputs overflow its stack. Before
// registering the side-by-side pair, the program probes (in child processes) the largest reply
// size that std::regex survives, and runs both engines on that size.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <string_view>

#include "core/text/CodePage.h"
#include "core/tracking/Catalogue.h"
#include "core/util/RegexMatcher.h"

namespace {

using namespace tamsel;

constexpr std::string_view kQueryPattern =
    R"re({"time":"\S(.*?)","context":"(.*?)","ftime":"(.*?)"})re";
constexpr std::string_view kStdQueryPattern =
    R"re(\{"time":"\S(.*?)","context":"(.*?)","ftime":"(.*?)"\})re";

// A GBK reply of trace objects, about `size` bytes.
std::string MakeReply(std::size_t size) {
    const char* places[] = {"深圳转运中心", "【广州市】白云区集散点", "上海浦东新区营业部",
                            "北京顺义分拨中心", "杭州萧山枢纽"};
    std::string reply = R"({"message":"ok","nu":"123456789","ischeck":"1","data":[)";
    for (int i = 0; reply.size() < size; ++i) {
        const std::string stamp = "2024-03-" + std::to_string(10 + i % 18) + " " +
                                  std::to_string(10 + i % 13) + ":" + std::to_string(10 + i % 50) +
                                  ":00";
        const std::string context = "快件已到达 " + std::string(places[i % 5]) +
                                    "，正在发往下一站（第" + std::to_string(i) + "站）";
        reply += text::Utf8ToGbk(R"({"time":")" + stamp + R"(","context":")" + context +
                                 R"(","ftime":")" + stamp + R"("},)");
    }
    reply += R"({"time":"2024-03-01 08:00:00","context":"end","ftime":"2024-03-01 08:00:00"}]})";
    return reply;
}

// What the query does with the reply: match, then read ftime and context of every line.
std::size_t RunQueryWithRegexMatcher(const std::string& reply) {
    util::RegexMatcher matcher;
    matcher.MatchAll(kQueryPattern, reply);
    std::size_t bytes = 0;
    for (int i = 1; i <= matcher.MatchCount(); ++i) {
        bytes += matcher.GroupText(i, 3).size() + matcher.GroupText(i, 3).size();
        bytes += matcher.GroupText(i, 2).size() + matcher.GroupText(i, 2).size();
    }
    return bytes;
}

std::size_t RunQueryWithStdRegex(const std::string& reply) {
    static const std::regex pattern(std::string(kStdQueryPattern),
                                    std::regex::ECMAScript | std::regex::icase);
    std::size_t bytes = 0;
    for (std::sregex_iterator it(reply.begin(), reply.end(), pattern), end; it != end; ++it) {
        // The same texts as GroupText hands out, taken twice as the query does.
        bytes += (*it)[3].str().size() + (*it)[3].str().size();
        bytes += (*it)[2].str().size() + (*it)[2].str().size();
    }
    return bytes;
}

// Whether std::regex gets through a reply of this size, tried in a child process since a
// stack overflow kills the process.
bool StdRegexSurvives(std::size_t size) {
    const std::string reply = MakeReply(size);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        _exit(RunQueryWithStdRegex(reply) > 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::size_t LargestStdRegexSize() {
    std::size_t largest = 0;
    for (std::size_t size = 16 * 1024; size <= 2 * 1024 * 1024; size *= 2) {
        if (!StdRegexSurvives(size)) {
            break;
        }
        largest = size;
    }
    return largest;
}

void BM_Query_RegexMatcher(benchmark::State& state) {
    const std::string reply = MakeReply(std::size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunQueryWithRegexMatcher(reply));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply.size()));
}

void BM_Query_StdRegex(benchmark::State& state) {
    const std::string reply = MakeReply(std::size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunQueryWithStdRegex(reply));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply.size()));
}

// 1 MB of text as company names and traces hold it: GB2312 hanzi with some ASCII and
// full-width punctuation.
std::string MakeChineseText(std::size_t size) {
    std::string text;
    unsigned seed = 12345;
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = (seed >> 8) % 100;
        if (r < 80) {
            text.push_back(char(0xB0 + (seed >> 16) % 0x27));  // rows B0..D6: all assigned
            text.push_back(char(0xA1 + (seed >> 20) % 94));
        } else if (r < 95) {
            text.push_back(char('a' + (seed >> 16) % 26));
        } else {
            text += "\xA3\xAC";  // ，
        }
    }
    return text;
}

void BM_PinyinOf(benchmark::State& state) {
    const std::string text = MakeChineseText(std::size_t(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tracking::PinyinOf(text));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::int64_t twoMegabytes = 2 * 1024 * 1024;
    const std::size_t stdRegexSize = LargestStdRegexSize();
    std::printf("largest reply std::regex survives: %zu bytes\n", stdRegexSize);
    benchmark::RegisterBenchmark("Query/RegexMatcher/2MB", BM_Query_RegexMatcher)
        ->Arg(twoMegabytes)
        ->Unit(benchmark::kMillisecond);
    if (stdRegexSize > 0) {
        // Side by side on the largest input std::regex survives.
        benchmark::RegisterBenchmark("Query/RegexMatcher/std_regex_size", BM_Query_RegexMatcher)
            ->Arg(std::int64_t(stdRegexSize))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Query/StdRegex/std_regex_size", BM_Query_StdRegex)
            ->Arg(std::int64_t(stdRegexSize))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("PinyinOf/1MB", BM_PinyinOf)
        ->Arg(1024 * 1024)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
