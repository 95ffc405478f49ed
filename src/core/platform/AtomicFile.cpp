/*
 * Replaces a whole file by writing a new temporary file beside it and renaming that over the
 * target, so a reader sees either the old contents or the new, never a mix. ReplaceFileAtomically
 * follows links if asked, chooses the permission bits, creates a uniquely named temporary file,
 * fills it with WriteAll, then fsyncs, closes and renames it. Any failure after the temporary file
 * exists removes it again.
 */
#include "core/platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace tamsel::platform {
namespace fs = std::filesystem;
namespace {

std::string ErrorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string TempNameFor(const fs::path& file) {
    // The counter is shared by all threads and the generator is kept per thread, so two writers in
    // one process never get the same pid and counter pair.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    // The name starts with a dot and stays in the target's own folder, because rename only moves a
    // file within one filesystem.
    return "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write returns fewer bytes than asked, so the written prefix is dropped and the
        // loop writes the rest.
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// The file a path finally names, following symbolic links (also dangling ones, so that the
// write creates the link's target).
fs::path FollowLinks(fs::path path) {
    // The 40-hop bound stops a link cycle; a path returned at the bound may still be a link.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec)) {
            break;
        }
        fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        // A relative link target is read from the link's own folder, not from the current
        // directory.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

FileReplaceResult ReplaceFileAtomically(const fs::path& path, std::string_view bytes,
                                        const ReplaceOptions& options) {
    const fs::path target = options.followLinks ? FollowLinks(path) : path;
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");

    std::optional<mode_t> keptMode;
    struct stat old {};
    if (options.mode) {
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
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
        // Only a name collision (EEXIST) tries another name, at most 100 times; any other error
        // stops at once.
        if (rawFd < 0 && errno != EEXIST) {
            break;
        }
    }
    FileDescriptor fd(rawFd);
    if (!fd.valid()) {
        return {false, ErrorText("create " + temp.string(), errno)};
    }
    auto fail = [&](const std::string& what) {
        // errno is saved first because the close and unlink below can overwrite it.
        const int error = errno;
        fd.Close();
        ::unlink(temp.c_str());
        return FileReplaceResult{false, ErrorText(what, error)};
    };
    // fchmod sets the bits exactly as given, without the umask.
    if (keptMode && ::fchmod(fd.get(), *keptMode) != 0) {
        return fail("chmod " + temp.string());
    }
    if (!WriteAll(fd.get(), bytes)) {
        return fail("write " + temp.string());
    }
    // The data must reach disk before the rename, or a crash could leave the name pointing at an
    // empty file.
    if (::fsync(fd.get()) != 0) {
        return fail("fsync " + temp.string());
    }
    // close can report a write error that was delayed until now.
    if (fd.Close() != 0) {
        return fail("close " + temp.string());
    }
    // rename swaps the name in one step; when it fails, the old file is still there unchanged.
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

}  // namespace tamsel::platform
