#include "updater/StagingFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "updater/UpdateArchive.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRemovingSuffix = "-removing";

// Opens and locks the folder at `path`, not following a link; -1 when it is not a real
// folder or another process holds its lock.
int OpenLocked(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // Someone may have removed (or replaced) the folder between the open and the lock.
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool IsStagingName(std::string_view name) {
    return name.starts_with(kReservedPrefix);
}

std::optional<StagingFolder> StagingFolder::Create(const fs::path& programDir, std::string& error) {
    // A start of the program may claim and remove a folder between its making and its lock,
    // taking it for one left behind; then a new one is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string name = (programDir / kReservedPrefix).string() + "-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) {
            error = programDir.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        const int fd = OpenLocked(name);
        if (fd < 0) {
            ::rmdir(name.c_str());  // still empty, unless someone else's by now
            continue;
        }
        StagingFolder folder(name, fd);
        if (::mkdir(folder.Files().c_str(), 0700) != 0 ||
            ::mkdir(folder.Replaced().c_str(), 0700) != 0) {
            error = folder.path().string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        return folder;
    }
    error = programDir.string() + ": the staging folder was taken away again and again";
    return std::nullopt;
}

std::optional<StagingFolder> StagingFolder::Claim(const fs::path& folder) {
    const int fd = OpenLocked(folder);
    if (fd < 0) {
        return std::nullopt;
    }
    return StagingFolder(folder, fd);
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), kept_(other.kept_), removed_(other.removed_) {
    other.fd_ = -1;
    other.removed_ = true;
}

StagingFolder::~StagingFolder() {
    if (fd_ < 0) {
        return;
    }
    if (!kept_ && !removed_) {
        Remove();
    }
    ::close(fd_);  // drops the lock
}

bool StagingFolder::Removing() const {
    return path_.filename().string().ends_with(kRemovingSuffix);
}

bool StagingFolder::Remove(const ChangeHook& beforeChange) {
    if (!Removing()) {
        fs::path removing = path_;
        removing += std::string(kRemovingSuffix);
        if (beforeChange) {
            beforeChange();
        }
        if (std::rename(path_.c_str(), removing.c_str()) != 0) {
            return false;
        }
        path_ = std::move(removing);
        SyncFolder(path_.parent_path());
    }
    if (beforeChange) {
        beforeChange();
    }
    std::error_code code;
    fs::remove_all(path_, code);
    removed_ = !code;
    return removed_;
}

}  // namespace tamsel::updater
