#pragma once
// A folder that may be read but not written into, as a program folder installed by another
// user is: no file can be made, renamed or removed in it, while the files already there stay
// as they are. An ordinary user loses the folder's write permission; root, whom permissions do
// not stop, gets the folder marked immutable as well (a file-system flag that binds root too).
// Both are undone when the object goes.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tamsel::test {

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
        struct stat info {};
        if (::stat(dir_.c_str(), &info) == 0) {
            mode_ = info.st_mode & 07777;
        }
        ::chmod(dir_.c_str(), 0555);
        SetImmutable(true);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    ~ReadOnlyFolder() {
        SetImmutable(false);
        ::chmod(dir_.c_str(), mode_);
    }

    // Whether a new file really cannot be made in the folder here (a file system without the
    // immutable flag, or root without the right to set it, leaves it writable for root).
    bool Holds() const {
        const auto probe = dir_ / ".write-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            return true;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

  private:
    void SetImmutable(bool on) {
        const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    std::filesystem::path dir_;
    mode_t mode_ = 0755;
};

}  // namespace tamsel::test
