#include "core/settings/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

namespace tamsel::settings {
namespace fs = std::filesystem;
namespace {

std::string ErrorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Closes a file descriptor when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Close() {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

struct FileRead {
    ProfileStatus status = ProfileStatus::Ok;  // Ok, NotFound (missing) or ReadFailed
    std::string bytes;
    std::string detail;
};

FileRead ReadWholeFile(const fs::path& path) {
    FileRead result;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        result.status = errno == ENOENT ? ProfileStatus::NotFound : ProfileStatus::ReadFailed;
        result.detail = ErrorText("open " + path.string(), errno);
        return result;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return result;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.status = ProfileStatus::ReadFailed;
            result.detail = ErrorText("read " + path.string(), errno);
            result.bytes.clear();
            return result;
        }
        result.bytes.append(buffer, std::size_t(n));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// The file a path finally names, following symbolic links (also dangling ones, so that the
// write creates the link's target).
fs::path FollowLinks(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec)) {
            break;
        }
        fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

std::string TempNameFor(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    return "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
}

std::string EntryError(ProfileNameError error, std::string_view section, std::string_view key) {
    const char* what = "";
    switch (error) {
        case ProfileNameError::EmptySection:
            what = "empty section name";
            break;
        case ProfileNameError::BadSection:
            what = "section name with a line break or zero byte";
            break;
        case ProfileNameError::EmptyKey:
            what = "empty key name";
            break;
        case ProfileNameError::BadKey:
            what = "key name that would not read back as this key";
            break;
        case ProfileNameError::BadValue:
            what = "value with a line break or zero byte";
            break;
        case ProfileNameError::None:
            break;
    }
    return std::string(what) + " in [" + std::string(section) + "] " + std::string(key);
}

}  // namespace

ProfileReadResult ReadProfileString(const fs::path& path, std::string_view section,
                                    std::string_view key, std::string_view defaultValue) {
    ProfileReadResult result;
    // The default is given without trailing blanks, as the profile-string read does.
    std::string_view trimmedDefault = defaultValue;
    while (!trimmedDefault.empty() &&
           (trimmedDefault.back() == ' ' || trimmedDefault.back() == '\t')) {
        trimmedDefault.remove_suffix(1);
    }
    result.value = CutToReadBuffer(trimmedDefault);
    FileRead file = ReadWholeFile(path);
    if (file.status != ProfileStatus::Ok) {
        result.status = file.status;
        return result;
    }
    if (auto value = ProfileText(std::move(file.bytes)).Get(section, key)) {
        result.value = std::move(*value);
        result.status = ProfileStatus::Ok;
    }
    return result;
}

ProfileWriteResult WriteProfileString(const fs::path& path, std::string_view section,
                                      std::string_view key, std::string_view value) {
    return WriteProfileStrings(path, section, {ProfileEntry(key, value)});
}

ProfileWriteResult WriteProfileStrings(const fs::path& path, std::string_view section,
                                       const std::vector<ProfileEntry>& entries) {
    for (const auto& [key, value] : entries) {
        const ProfileNameError error = CheckProfileEntry(section, key, value);
        if (error != ProfileNameError::None) {
            return {ProfileStatus::BadEntry, EntryError(error, section, key)};
        }
    }
    const fs::path target = FollowLinks(path);
    FileRead file = ReadWholeFile(target);
    if (file.status == ProfileStatus::ReadFailed) {
        return {ProfileStatus::ReadFailed, file.detail};
    }
    ProfileText profile(std::move(file.bytes));
    for (const auto& [key, value] : entries) {
        profile.Set(section, key, value);
    }
    return ReplaceFileAtomically(target, profile.bytes());
}

ProfileWriteResult ReplaceFileAtomically(const fs::path& path, std::string_view bytes,
                                         const ReplaceOptions& options) {
    const fs::path target = options.followLinks ? FollowLinks(path) : path;
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");

    std::optional<mode_t> keptMode;
    struct stat old {};
    if (options.mode) {
        keptMode = static_cast<mode_t>(*options.mode) & 07777;
    } else if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        keptMode = old.st_mode & 07777;
    }

    fs::path temp;
    int rawFd = -1;
    for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        temp = directory / TempNameFor(target);
        // 0666 before the umask, as any new file of the program.
        rawFd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (rawFd < 0 && errno != EEXIST) {
            break;
        }
    }
    FileDescriptor fd(rawFd);
    if (!fd.valid()) {
        return {ProfileStatus::WriteFailed, ErrorText("create " + temp.string(), errno)};
    }
    auto fail = [&](const std::string& what) {
        const int error = errno;
        fd.Close();
        ::unlink(temp.c_str());
        return ProfileWriteResult{ProfileStatus::WriteFailed, ErrorText(what, error)};
    };
    if (keptMode && ::fchmod(fd.get(), *keptMode) != 0) {
        return fail("chmod " + temp.string());
    }
    if (!WriteAll(fd.get(), bytes)) {
        return fail("write " + temp.string());
    }
    if (::fsync(fd.get()) != 0) {
        return fail("fsync " + temp.string());
    }
    if (fd.Close() != 0) {
        return fail("close " + temp.string());
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail("rename to " + target.string());
    }
    // Make the rename itself durable; the file is in place already, so a failure here is
    // not reported as a failed write.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return {};
}

}  // namespace tamsel::settings
