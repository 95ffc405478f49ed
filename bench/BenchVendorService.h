#pragma once
// The demo vendor service program on a free port of 127.0.0.1 for as long as the object lives:
// the benchmarks that ask it over real HTTP start it so, and those that watch what it was asked
// keep its access log.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace tamsel::bench {

class VendorServiceProgram {
  public:
    // `program` is the service's executable; `options` follow its "--port 0". With
    // `accessLog`, the service's log of the requests it answered (its standard error) goes
    // there, for Requests.
    explicit VendorServiceProgram(std::string program, std::vector<std::string> options = {},
                                  std::filesystem::path accessLog = {})
        : accessLog_(std::move(accessLog)) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                         accessLog_.empty() ? "/dev/null" : accessLog_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {program, "--port", "0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // Its first line is "listening on URL".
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
    ~VendorServiceProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VendorServiceProgram(const VendorServiceProgram&) = delete;
    VendorServiceProgram& operator=(const VendorServiceProgram&) = delete;

    // "http://127.0.0.1:PORT", or empty when it did not start.
    const std::string& Url() const { return url_; }
    // How often the access log shows a GET of `path` so far (0 without a log).
    int Requests(const std::string& path) const {
        std::ifstream in(accessLog_);
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            count += line.find(" GET " + path + " ") != std::string::npos;
        }
        return count;
    }

  private:
    pid_t pid_ = -1;
    std::string url_;
    std::filesystem::path accessLog_;
};

}  // namespace tamsel::bench
