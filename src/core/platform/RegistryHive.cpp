#include "core/platform/RegistryHive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "core/platform/AtomicFile.h"
#include "core/platform/RegularFile.h"
#include "core/platform/UserDirs.h"

namespace tamsel::platform {
namespace fs = std::filesystem;
namespace {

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
    FileDescriptor fd_;
    bool held_ = false;
};

// The hive as the file holds it now, with its bytes and the number of its lines that were not
// read; a missing file is an empty hive.
std::optional<HiveContents> ReadHive(const fs::path& file, std::string& bytes,
                                     std::size_t& droppedLines) {
    droppedLines = 0;
    switch (ReadRegularFile(file, HiveContents::kMaxFileBytes, bytes)) {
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
    const fs::path base = UserBaseDirectory(xdgConfigHome, home, ".config");
    return base.empty() ? base : base / "tamsel" / "registry.reg";
}

}  // namespace tamsel::platform
