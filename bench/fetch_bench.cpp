// A loopback GET through TimedFetch beside a bare libcurl easy-perform against the same
// in-process server, each on a fresh connection. The difference is what the fetch adds: its
// worker thread, the header block, the cookie store and the wait through the event loop.
// PerformRequest alone (no worker, no wait) is measured too, to tell the two apart.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "BenchSupport.h"
#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"
#include "core/web/TimedFetch.h"

namespace {

using namespace tamsel;

// A tracking reply of typical size.
const std::string kReply = [] {
    std::string reply = R"({"status":"200","data":[)";
    for (int i = 0; i < 20; ++i) {
        reply +=
            R"({"time":"2024-05-01 12:00:00","context":"parcel scanned at the depot","ftime":"x"},)";
    }
    return reply + "]}";
}();

bench::LoopbackServer& Server() {
    static bench::LoopbackServer server("/track", kReply, "application/json");
    return server;
}

void BM_BareCurl(benchmark::State& state) {
    const std::string url = Server().Url("/track");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        std::string body;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION,
            +[](char* data, std::size_t size, std::size_t count, void* user) {
                static_cast<std::string*>(user)->append(data, size * count);
                return size * count;
            });
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (body.size() != kReply.size()) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
}
BENCHMARK(BM_BareCurl)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PerformRequest(benchmark::State& state) {
    const std::string url = Server().Url("/track");
    web::CookieJar jar;
    for (auto _ : state) {
        web::HttpExchange exchange;
        exchange.urlThenBody = url;
        exchange.methodThenCookies = "GET";
        exchange.followRedirects = std::string(web::kTrue);
        web::PerformRequest(exchange, jar);
        if (exchange.urlThenBody.size() != kReply.size()) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
}
BENCHMARK(BM_PerformRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TimedFetch(benchmark::State& state) {
    const std::string url = Server().Url("/track");
    web::CookieJar jar;
    bench::WakeOnlyLoop loop;
    web::FetchOptions options;
    options.timeoutSeconds = 10;
    for (auto _ : state) {
        std::string address = url;
        const std::string body = web::TimedFetch(address, options, jar, loop);
        if (body.size() != kReply.size()) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
}
BENCHMARK(BM_TimedFetch)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
