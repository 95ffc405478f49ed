/*
 * Starts another program with posix_spawn as a detached child: it gets a new session, an empty
 * signal mask and default handling for every signal, and it inherits this process's environment.
 * The child's pid is kept in lastChild_ only when the spawn succeeds.
 */
#include "core/platform/PosixProcessLauncher.h"

#include <signal.h>
#include <spawn.h>

// This process's environment, passed on to the child unchanged.
extern char** environ;

namespace tamsel::platform {
namespace {

class SpawnAttributes {
  public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        // Signals that this process ignores or handles go back to their defaults in the child.
        posix_spawnattr_setsigdefault(&attributes_, &all);
        // With SETSID the child leads a new session, so it has no controlling terminal and is not
        // in this process's process group.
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
                                         std::chrono::milliseconds /*startWait*/) {
    const std::string path = program.string();
    std::vector<char*> argv;
    // argv[0] is the program path. The strings belong to `path` and `arguments`, which both
    // outlive the posix_spawn call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t child = -1;
    // glibc returns only after the child's exec has succeeded or failed: a child that started
    // runs its program already, so there is nothing left to wait for.
    if (posix_spawn(&child, path.c_str(), nullptr, attributes.get(), argv.data(), environ) != 0) {
        return false;
    }
    lastChild_ = child;
    return true;
}

}  // namespace tamsel::platform
