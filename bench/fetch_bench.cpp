// A loopback GET through TimedFetch beside a bare libcurl easy-perform against the same
// in-process server, each on a fresh connection. The difference is what the fetch adds: its
// worker thread, the header block, the cookie store and the wait through the event loop.
// PerformRequest alone (no worker, no wait) is measured too, to tell the two apart.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/platform/EventLoop.h"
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

class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Get("/track", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kReply, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/track"; }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

LoopbackServer& Server() {
    static LoopbackServer server;
    return server;
}

// The smallest event loop: nothing to pump, only the wake.
class WakeOnlyLoop final : public platform::EventLoop {
  public:
    void ProcessPendingEvents() override {}
    void WaitForWake(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return woken_; });
        woken_ = false;
    }
    void Wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
};

void BM_BareCurl(benchmark::State& state) {
    const std::string url = Server().Url();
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
    const std::string url = Server().Url();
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
    const std::string url = Server().Url();
    web::CookieJar jar;
    WakeOnlyLoop loop;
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
