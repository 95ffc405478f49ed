#pragma once
// One copy of the program per user and files folder: where the copies meet, and the lock that
// tells the first copy from a later start.
//
// The first copy takes an exclusive lock on a file beside the meeting socket and keeps it as
// long as it runs. The kernel lets the lock go when that copy ends in any way, a crash
// included, so a lock never outlives its copy; the socket file, which a crashed copy leaves
// behind, is replaced by the next copy that takes the lock.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tamsel::platform {

// The local socket of the copies whose files are in `filesDir`: in `runtimeDir`
// ($XDG_RUNTIME_DIR, the user's own) when that is an absolute folder with room for the name,
// else in /tmp with the user id in the name. The name carries a hash of the folder, so copies
// with other files do not meet. `runtimeDir` may be null.
std::filesystem::path InstanceSocketPath(const char* runtimeDir, uid_t uid,
                                         const std::filesystem::path& filesDir);

// The lock file that goes with a socket: "<socket>.lock".
std::filesystem::path InstanceLockPath(const std::filesystem::path& socket);

class InstanceLock {
  public:
    enum class State {
        Taken,          // this copy is the first; held until the object goes
        HeldElsewhere,  // another copy holds it
        Unavailable,    // the lock file could not be opened or locked
    };

    // Tries once, without waiting. The file is made (mode 0600) when missing.
    static InstanceLock TryTake(const std::filesystem::path& lockFile);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return state_; }
    const std::string& detail() const { return detail_; }

  private:
    InstanceLock(State state, int fd, std::string detail);

    State state_;
    int fd_;
    std::string detail_;  // why it is unavailable, for the developer
};

}  // namespace tamsel::platform
