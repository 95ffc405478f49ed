#include "core/platform/PosixProcessLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <system_error>
#include <thread>

extern char** environ;

namespace tamsel::platform {
namespace {

// The child has started once its executable is no longer ours: the exec is done (for a
// script, /proc shows its interpreter).
bool HasExecuted(pid_t child) {
    std::error_code error;
    const auto exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
    if (error) {
        return false;
    }
    return exe != std::filesystem::read_symlink("/proc/self/exe", error);
}

class SpawnAttributes {
  public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

}  // namespace

bool PosixProcessLauncher::StartDetached(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds startWait) {
    const std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t child = -1;
    // glibc returns only after the child's exec has succeeded or failed.
    if (posix_spawn(&child, path.c_str(), nullptr, attributes.get(), argv.data(), environ) != 0) {
        return false;
    }
    lastChild_ = child;

    const auto deadline = std::chrono::steady_clock::now() + startWait;
    while (!HasExecuted(child)) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // Ended already: it did start, and it is reaped now.
            lastChild_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace tamsel::platform
