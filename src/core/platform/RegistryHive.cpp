#include "core/platform/RegistryHive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "core/platform/AtomicFile.h"

namespace tamsel::platform {
namespace fs = std::filesystem;
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

enum class ReadOutcome { Read, Missing, Failed };

// The whole file, unless it is larger than any hive or no regular file. A FIFO, a device or a
// socket at the hive's path is never read: opening a FIFO for reading waits for a writer, for
// good if none comes, and a device may do something of its own when opened. So the path is
// looked at first (through a symbolic link, which the writer follows too), the open cannot
// wait (O_NONBLOCK), and what was opened is looked at again, in case the file was swapped in
// between.
ReadOutcome ReadFile(const fs::path& path, std::string& bytes) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    if (!S_ISREG(named.st_mode)) {
        return ReadOutcome::Failed;
    }
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        std::uint64_t(info.st_size) > HiveContents::kMaxFileBytes) {
        return ReadOutcome::Failed;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return ReadOutcome::Read;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadOutcome::Failed;
        }
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > HiveContents::kMaxFileBytes) {
            return ReadOutcome::Failed;  // grew while being read
        }
    }
}

// Holds the exclusive lock on the hive's lock file while it lives. A lock held by another
// writer is retried after a short pause until the wait runs out.
class WriterLock {
  public:
    explicit WriterLock(const fs::path& lockFile)
        : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                     0666)) {
        struct stat info {};
        if (!fd_.valid() || ::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return;
        }
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        const auto deadline = std::chrono::steady_clock::now() + RegistryHive::kLockWait;
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            if (::fcntl(fd_.get(), F_OFD_SETLK, &request) == 0) {
                held_ = true;
                return;
            }
            if (errno == EINTR) {
                continue;
            }
            if ((errno != EAGAIN && errno != EACCES) ||
                std::chrono::steady_clock::now() >= deadline) {
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
    }
    // Closing the descriptor releases the lock.

    bool held() const { return held_; }

  private:
    Descriptor fd_;
    bool held_ = false;
};

// The hive as the file holds it now, with its bytes and the number of its lines that were not
// read; a missing file is an empty hive.
std::optional<HiveContents> ReadHive(const fs::path& file, std::string& bytes,
                                     std::size_t& droppedLines) {
    droppedLines = 0;
    switch (ReadFile(file, bytes)) {
        case ReadOutcome::Missing:
            return HiveContents();
        case ReadOutcome::Failed:
            return std::nullopt;
        case ReadOutcome::Read:
            break;
    }
    return HiveContents::Parse(bytes, &droppedLines);
}

}  // namespace

RegistryHive::RegistryHive(fs::path file) : file_(std::move(file)) {}

fs::path RegistryHive::BackupFile() const {
    fs::path backup = file_;
    backup += ".bak";
    return backup;
}

std::optional<HiveContents> RegistryHive::Read() const {
    std::string bytes;
    std::size_t dropped = 0;
    return ReadHive(file_, bytes, dropped);
}

bool RegistryHive::Update(const std::function<HiveChange(HiveContents&)>& change) const {
    if (file_.empty()) {
        return false;
    }
    std::error_code error;
    if (!fs::exists(file_, error)) {
        // Without a hive, a change that writes nothing (a failed delete, a key that is there
        // anyway) makes no directory, lock file or hive either.
        HiveContents empty;
        const HiveChange dryRun = change(empty);
        if (dryRun != HiveChange::Changed) {
            return dryRun == HiveChange::Unchanged;
        }
    }
    if (file_.has_parent_path()) {
        fs::create_directories(file_.parent_path(), error);
    }
    fs::path lockFile = file_;
    lockFile += ".lock";
    const WriterLock lock(lockFile);
    if (!lock.held()) {
        return false;
    }
    std::string bytes;
    std::size_t dropped = 0;
    std::optional<HiveContents> contents = ReadHive(file_, bytes, dropped);
    if (!contents) {
        return false;
    }
    switch (change(*contents)) {
        case HiveChange::Refused:
            return false;
        case HiveChange::Unchanged:
            return true;
        case HiveChange::Changed:
            break;
    }
    // The new text leaves out the lines that were not read (a hand edit gone wrong, say): the
    // file as it was is kept beside it first, or nothing is written. A link at the backup's
    // place is replaced, not followed.
    if (dropped > 0 && !platform::ReplaceFileAtomically(
                            BackupFile(), bytes, {.mode = std::nullopt, .followLinks = false})
                            .ok()) {
        return false;
    }
    return platform::ReplaceFileAtomically(file_, contents->Format()).ok();
}

fs::path UserHivePath(const char* xdgConfigHome, const char* home) {
    fs::path base;
    if (xdgConfigHome != nullptr && fs::path(xdgConfigHome).is_absolute()) {
        base = xdgConfigHome;
    } else if (home != nullptr && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".config";
    } else {
        return {};
    }
    return base / "tamsel" / "registry.reg";
}

}  // namespace tamsel::platform
