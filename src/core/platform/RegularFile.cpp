/*
 * Loads a small file whole into the caller's string only after three checks agree it is a regular
 * file: a stat through any link, an open that cannot block, and an fstat of what was actually
 * opened. Then it reads in 16 KiB chunks until end of file.
 */
#include "core/platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/AtomicFile.h"

namespace tamsel::platform {

ReadOutcome ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                            std::string& bytes) {
    struct stat named {};
    // stat follows symbolic links, so a dangling link also counts as Missing.
    if (::stat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    if (!S_ISREG(named.st_mode)) {
        return ReadOutcome::Failed;
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        std::uint64_t(info.st_size) > maxBytes) {
        return ReadOutcome::Failed;
    }
    // The limit counts only what this call appends, not what the string already held.
    const std::size_t start = bytes.size();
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
        if (bytes.size() - start > maxBytes) {
            return ReadOutcome::Failed;  // grew while being read
        }
    }
}

}  // namespace tamsel::platform
