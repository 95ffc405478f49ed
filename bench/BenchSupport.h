#pragma once
// What the benchmarks share: an HTTP server inside the benchmark process that answers one path
// with one fixed reply, the smallest event loop a fetch can wait on, and the directory a
// benchmark's files go to.

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "core/platform/EventLoop.h"

namespace tamsel::bench {

// Listens on 127.0.0.1 at a free port from construction to destruction and answers GET `path`
// with `reply` of type `contentType`.
class LoopbackServer {
  public:
    LoopbackServer(const std::string& path, std::string reply, std::string contentType) {
        server_.Get(path, [reply = std::move(reply), contentType = std::move(contentType)](
                              const httplib::Request&, httplib::Response& response) {
            response.set_content(reply, contentType);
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
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>" + pathAndQuery.
    std::string Url(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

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

// A directory of its own for the files of benchmark `name`, made if missing:
// "tamsel-<name>-<pid>" in TAMSEL_BENCH_DIR when that is set (to measure on a chosen disk),
// else in the temporary directory. The caller removes it.
inline std::filesystem::path BenchDirectory(const std::string& name) {
    const char* chosen = std::getenv("TAMSEL_BENCH_DIR");
    const std::filesystem::path base =
        chosen != nullptr ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
    std::filesystem::path dir = base / ("tamsel-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace tamsel::bench
