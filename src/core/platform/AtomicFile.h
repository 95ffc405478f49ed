#pragma once
// Whole-file replacement that a crash cannot leave half done, for every small file the program
// rewrites (the profile, the registry hive, the updater image, history copies).

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::platform {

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

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes);

// The file a path finally names, following symbolic links (also dangling ones, so that a write
// creates the link's target).
std::filesystem::path FollowLinks(std::filesystem::path path);

// How ReplaceFileAtomically treats the file it replaces.
struct ReplaceOptions {
    // The new file's permission bits, set as they are (no umask); without them an existing
    // file keeps its bits and a new one gets 0666 less the umask.
    std::optional<std::filesystem::perms> mode;
    // Whether a symbolic link at the path is followed (the file it names is replaced) or is
    // itself replaced by the new file, as a rename does.
    bool followLinks = true;
};

struct FileReplaceResult {
    bool written = true;
    std::string
        detail;  // what failed, for the developer (the step, the path and the system's reason)
    bool ok() const { return written; }
};

// Puts `bytes` in place as the file `path` (temporary file, fsync, rename, fsync of the
// directory). By default a symbolic link is followed, so the file it names is replaced, not
// the link, and an existing file keeps its permission bits. On failure the old file is unchanged.
FileReplaceResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                        const ReplaceOptions& options = {});

}  // namespace tamsel::platform
