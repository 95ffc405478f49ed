/*
 * Wraps the POSIX calls the store makes on its files. File opens, reads, writes, truncates and
 * syncs through one descriptor, and asks an optional FileFaults seam before each change; the seam
 * may refuse a change or allow only part of a write. FileLock takes open-file-description
 * byte-range locks, retrying with growing pauses until a deadline, and can turn them shared or
 * shrink them. FileMapping maps a whole file read-only and maps it again when a view reaches past
 * the mapped length. The free functions remove, rename and sync a directory after asking the same
 * seam, and every failure carries the path and the step.
 */
#include "core/history/recordfile/FileAccess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace tamsel::history {
namespace {

// Reads errno at once, so it must be built before any other call can change errno.
Status IoFailure(const char* what) {
    return Fail(Error::Io, std::string(what) + ": " + std::strerror(errno));
}

// Like IoFailure, but also names the path and the step.
Status IoFailureOn(const char* what, const std::filesystem::path& path, FileStep step) {
    return FailOn(Error::Io, std::string(what) + " " + path.string() + ": " + std::strerror(errno),
                  path, step);
}

// What a look at a file gives: its type, length and identity. Asked for without its times: a
// look at them marks the file's times as seen, and the kernel then dates the file's next write
// to the nanosecond, which writes its inode anew (twice the cost of a small write), where an
// unseen time is only moved on once a clock tick.
struct Looked {
    bool regular = false;
    FileStat stat;
};

// statx asks only for type, inode and size. fstatat is the fallback only when statx itself is
// missing (ENOSYS); any other failure returns -1 and keeps errno for the caller. The identity is
// device plus inode.
int LookAt(int dir, const char* path, int flags, Looked& out) {
    struct statx sx {};
    if (::statx(dir, path, flags, STATX_TYPE | STATX_INO | STATX_SIZE, &sx) == 0) {
        out.regular = S_ISREG(sx.stx_mode);
        out.stat = {std::int64_t(sx.stx_size),
                    {std::uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                     std::uint64_t(sx.stx_ino)}};
        return 0;
    }
    if (errno != ENOSYS) {
        return -1;
    }
    struct stat st {};  // a kernel without statx
    if (::fstatat(dir, path, &st, flags) != 0) {
        return -1;
    }
    out.regular = S_ISREG(st.st_mode);
    out.stat = {std::int64_t(st.st_size), {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}};
    return 0;
}

// Asks the seam, when there is one, how much of `change` may happen; refused: a failure.
Result<std::int64_t> AskFaults(FileFaults* faults, const FileChange& change) {
    // With no seam, the whole size is allowed. With one, a negative answer refuses the change, and
    // a smaller answer allows only that much of a write.
    if (faults == nullptr) {
        return change.size;
    }
    const std::int64_t allowed = faults->BeforeChange(change);
    if (allowed < 0) {
        return Fail(Error::Io, "change refused");
    }
    return allowed;
}

// A removal is reported under the Remove step and every other kind under Write.
FileStep StepOf(FileChange::Kind kind) {
    return kind == FileChange::Kind::Remove ? FileStep::Remove : FileStep::Write;
}

// A lock request of `type` over [start, start + length).
struct flock LockRequest(short type, std::int64_t start, std::int64_t length) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    // A length of 0 covers everything from start to any end of file, as fcntl locks count it.
    request.l_len = length;
    return request;
}

}  // namespace

File::~File() {
    Close();
}

// The moved-from File gets -1, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      faults_(other.faults_),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    // The self-check keeps Close from shutting the descriptor about to be taken.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        writable_ = other.writable_;
        faults_ = other.faults_;
        path_ = std::move(other.path_);
    }
    return *this;
}

Result<File> File::Open(const std::filesystem::path& path, bool writable, FileFaults* faults) {
    File file;
    file.faults_ = faults;
    file.path_ = path;
    // O_NONBLOCK only keeps a FIFO in the file's place from blocking the open; Size()
    // refuses anything but a regular file.
    file.fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (file.fd_ < 0) {
        // A missing file is NotFound. Any other failure is Io, reported under the Write step when
        // opening for writing.
        if (errno == ENOENT) {
            return FailOn(Error::NotFound, path.string(), path, FileStep::Open);
        }
        return IoFailureOn("open", path, writable ? FileStep::Write : FileStep::Open);
    }
    file.writable_ = writable;
    return file;
}

Result<File> File::Create(const std::filesystem::path& path, FileFaults* faults) {
    File file;
    file.faults_ = faults;
    file.path_ = path;
    // An existing file is emptied. The mode 0644 is reduced by the process umask.
    file.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd_ < 0) {
        return IoFailureOn("create", path, FileStep::Create);
    }
    file.writable_ = true;
    return file;
}

Result<std::int64_t> File::Allowed(FileChange::Kind kind, std::int64_t offset, std::int64_t size) {
    if (faults_ == nullptr) {
        return size;  // no seam to ask: no description of the change (a copy of the path) made
    }
    auto allowed = AskFaults(faults_, {kind, offset, size, fd_, path_, {}});
    if (!allowed.ok()) {
        // A refusal from the seam gets this file's path and the change's step.
        return OnFile(std::move(allowed.status), path_, StepOf(kind));
    }
    return allowed;
}

Status File::Failure(Error error, const std::string& what, FileStep step) const {
    return FailOn(error, what + " " + path_.string(), path_, step);
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Loops over short reads and EINTR. Reaching the end before `size` bytes counts as damage: reading
// 4096 bytes at 8192 from a 10000-byte file gets 1808 bytes, then 0, and fails with "ends at
// 10000".
Status File::ReadAt(void* buffer, std::int64_t size, std::int64_t offset) const {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd_, out, std::size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoFailureOn("read", path_, FileStep::Read);
        }
        if (n == 0) {
            return Fail(Error::Damaged,
                        path_.filename().string() + " ends at " + std::to_string(offset));
        }
        out += n;
        size -= n;
        offset += n;
    }
    return {};
}

Status File::WriteAt(const void* buffer, std::int64_t size, std::int64_t offset) {
    if (!writable_) {
        return Failure(Error::ReadOnly, "opened for reading:", FileStep::Write);
    }
    auto allowed = Allowed(FileChange::Kind::Write, offset, size);
    if (!allowed.ok()) {
        return allowed.status;
    }
    // The seam allowed fewer bytes than asked. Only the allowed prefix is written; then the seam
    // hears of the tear with the range that was asked, and the write fails. For example, with 4096
    // bytes asked and 100 allowed, the file holds the first 100 bytes.
    const bool torn = allowed.value < size;
    const std::int64_t askedOffset = offset;
    const std::int64_t askedSize = size;
    if (torn) {
        size = allowed.value;
    }
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, in, std::size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoFailureOn("write", path_, FileStep::Write);
        }
        in += n;
        size -= n;
        offset += n;
    }
    if (torn) {
        faults_->Torn({FileChange::Kind::Write, askedOffset, askedSize, fd_, path_, {}});
        return Failure(Error::Io, "write torn:", FileStep::Write);
    }
    return {};
}

Result<FileStat> File::Stat() const {
    Looked looked;
    // The empty path with AT_EMPTY_PATH looks at this descriptor itself.
    if (LookAt(fd_, "", AT_EMPTY_PATH, looked) != 0) {
        return IoFailureOn("stat", path_, FileStep::Read);
    }
    // Anything but a regular file (a FIFO opened with O_NONBLOCK, for example) is refused as
    // NotOurFile.
    if (!looked.regular) {
        return Failure(Error::NotOurFile, "not a regular file:", FileStep::Open);
    }
    return looked.stat;
}

Result<std::int64_t> File::Size() const {
    auto stat = Stat();
    if (!stat.ok()) {
        return stat.status;
    }
    return stat.value.size;
}

Status File::Truncate(std::int64_t size) {
    if (!writable_) {
        return Failure(Error::ReadOnly, "opened for reading:", FileStep::Write);
    }
    // The seam sees the new length as the offset, with size 0.
    if (auto allowed = Allowed(FileChange::Kind::Truncate, size, 0); !allowed.ok()) {
        return allowed.status;
    }
    while (::ftruncate(fd_, size) != 0) {
        if (errno != EINTR) {
            return IoFailureOn("truncate", path_, FileStep::Write);
        }
    }
    return {};
}

Status File::Sync(bool everything) {
    if (auto allowed = Allowed(FileChange::Kind::Sync, 0, 0); !allowed.ok()) {
        return allowed.status;
    }
    // `everything` uses fsync, which also flushes metadata; otherwise fdatasync is used. Both are
    // retried on EINTR.
    while ((everything ? ::fsync(fd_) : ::fdatasync(fd_)) != 0) {
        if (errno != EINTR) {
            return IoFailureOn("sync", path_, FileStep::Write);
        }
    }
    return {};
}

// Starts writeback of the range without waiting for it; the result is ignored.
void File::StartWriteback(std::int64_t offset, std::int64_t size) const {
    (void)::sync_file_range(fd_, offset, size, SYNC_FILE_RANGE_WRITE);
}

// Gathers written ranges into one span [from_, to_). Once the span reaches kStep bytes, it starts
// writeback of the span and begins an empty one at to_.
void WritebackPacer::Wrote(std::int64_t offset, std::int64_t size) {
    if (file_ == nullptr || size <= 0) {
        return;
    }
    // Equal bounds mean an empty span, so this write starts a new one at its own offset.
    if (to_ == from_) {
        from_ = offset;
        to_ = offset;
    }
    // Writes out of order still widen the span, which may then include bytes that were not
    // written.
    from_ = std::min(from_, offset);
    to_ = std::max(to_, offset + size);
    if (to_ - from_ >= kStep) {
        file_->StartWriteback(from_, to_ - from_);
        from_ = to_;
    }
}

Status RemoveFile(const std::filesystem::path& path, FileFaults* faults) {
    if (auto allowed = AskFaults(faults, {FileChange::Kind::Remove, 0, 0, -1, path, {}});
        !allowed.ok()) {
        return OnFile(std::move(allowed.status), path, FileStep::Remove);
    }
    // A file that is already missing counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return IoFailureOn("remove", path, FileStep::Remove);
    }
    return {};
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                  FileFaults* faults) {
    if (auto allowed = AskFaults(faults, {FileChange::Kind::Rename, 0, 0, -1, from, to});
        !allowed.ok()) {
        return OnFile(std::move(allowed.status), to, FileStep::Write);
    }
    // Replacing uses a plain rename, which swaps in the new name at once.
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return IoFailureOn("rename to", to, FileStep::Write);
        }
        return {};
    }
    // RENAME_NOREPLACE fails with EEXIST rather than replace an existing name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno == EEXIST) {
        return FailOn(Error::Exists, to.string(), to, FileStep::Write);
    }
    // Only a file system that does not support the flag falls through to the link-and-unlink path.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return IoFailureOn("rename to", to, FileStep::Write);
    }
    // A file system that cannot refuse to replace in a rename: a second name, which link()
    // never replaces, then the first one goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) {
            return FailOn(Error::Exists, to.string(), to, FileStep::Write);
        }
        return IoFailureOn("link to", to, FileStep::Write);
    }
    // Between the link and this unlink both names exist, and a failed unlink leaves both.
    if (::unlink(from.c_str()) != 0) {
        return IoFailureOn("remove", from, FileStep::Remove);
    }
    return {};
}

// Syncs the parent directory so that a create, rename or remove in it lasts; a bare file name
// means the current directory.
Status SyncDirectoryOf(const std::filesystem::path& file, FileFaults* faults) {
    auto dir = file.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    if (auto allowed = AskFaults(faults, {FileChange::Kind::Sync, 0, 0, -1, dir, {}});
        !allowed.ok()) {
        return OnFile(std::move(allowed.status), dir, FileStep::Write);
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return IoFailureOn("open directory", dir, FileStep::Write);
    }
    int rc = 0;
    while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // The status is built before close, so close cannot change the errno it reports.
    const Status status = rc == 0 ? Status{} : IoFailureOn("sync directory", dir, FileStep::Write);
    ::close(fd);
    return status;
}

// Any failure, including a permission error, reads as absent.
bool FileExists(const std::filesystem::path& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Follows symbolic links (flags 0) and, unlike File::Stat, accepts any file type.
Result<FileStat> StatAt(const std::filesystem::path& path) {
    Looked looked;
    if (LookAt(AT_FDCWD, path.c_str(), 0, looked) != 0) {
        if (errno == ENOENT) {
            return FailOn(Error::NotFound, path.string(), path, FileStep::Open);
        }
        return IoFailureOn("stat", path, FileStep::Read);
    }
    return looked.stat;
}

Result<FileIdentity> IdentityAt(const std::filesystem::path& path) {
    auto stat = StatAt(path);
    if (!stat.ok()) {
        return stat.status;
    }
    return stat.value.identity;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), start_(other.start_), length_(other.length_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        start_ = other.start_;
        length_ = other.length_;
    }
    return *this;
}

// Tries F_OFD_SETLK without blocking. On EAGAIN or EACCES it retries, with pauses of 50, 100, 200,
// then 250 µs, until the deadline; a wait of 0 gives one try. The lock stores the File's
// descriptor without owning it, and Release unlocks through that descriptor.
Result<FileLock> FileLock::Acquire(const File& file, std::int64_t start, std::int64_t length,
                                   bool exclusive, std::chrono::milliseconds wait) {
    auto request = LockRequest(exclusive ? F_WRLCK : F_RDLCK, start, length);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::fcntl(file.Descriptor(), F_OFD_SETLK, &request) == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return IoFailure("lock");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Fail(Error::LockTimeout, "byte " + std::to_string(start) + " stays locked");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(250));
    }
    FileLock lock;
    lock.fd_ = file.Descriptor();
    lock.start_ = start;
    lock.length_ = length;
    return lock;
}

bool FileLock::HeldElsewhere(const File& file, std::int64_t start, std::int64_t length,
                             bool exclusive) {
    auto request = LockRequest(exclusive ? F_WRLCK : F_RDLCK, start, length);
    // A failed call counts as not held.
    return ::fcntl(file.Descriptor(), F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}

// Turns the held range into a shared lock over the same bytes.
Status FileLock::Share() {
    auto request = LockRequest(F_RDLCK, start_, length_);
    if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &request) != 0) {
        return IoFailure("lock");
    }
    return {};
}

// Keeps the first `length` bytes and unlocks the rest. For example, start 0 and length 100 shrunk
// to 10 unlocks bytes 10..100. A lock running to the end of file (length_ 0) unlocks from start +
// length to the end.
Status FileLock::Shrink(std::int64_t length) {
    if (fd_ < 0 || length <= 0 || (length_ != 0 && length >= length_)) {
        return Fail(Error::Io, "lock range");
    }
    auto request = LockRequest(F_UNLCK, start_ + length, length_ == 0 ? 0 : length_ - length);
    if (::fcntl(fd_, F_OFD_SETLK, &request) != 0) {
        return IoFailure("unlock");
    }
    length_ = length;
    return {};
}

// A failed unlock is ignored. fd_ becomes -1, so a second Release does nothing.
void FileLock::Release() {
    if (fd_ < 0) {
        return;
    }
    auto request = LockRequest(F_UNLCK, start_, length_);
    ::fcntl(fd_, F_OFD_SETLK, &request);
    fd_ = -1;
}

FileMapping::~FileMapping() {
    Release();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void FileMapping::Release() {
    if (base_ != nullptr) {
        ::munmap(base_, std::size_t(size_));
        base_ = nullptr;
        size_ = 0;
    }
}

// Checks the range against the caller's fileSize: offset 8192 with length 4096 in a 10000-byte
// file fails, since 4096 > 1808. A length of 0 gets a pointer to a static byte. A range past the
// mapped length maps again, and every pointer from earlier views becomes invalid.
Result<const char*> FileMapping::View(const File& file, std::int64_t fileSize, std::int64_t offset,
                                      std::int64_t length) {
    if (offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset) {
        return Fail(Error::Damaged, "bytes " + std::to_string(offset) + "+" +
                                        std::to_string(length) + " lie beyond the file");
    }
    if (length == 0) {
        static const char nothing = 0;
        return &nothing;
    }
    if (offset + length > size_) {
        Release();
        // Maps the whole file from offset 0, so later views below fileSize need no new mapping.
        void* base =
            ::mmap(nullptr, std::size_t(fileSize), PROT_READ, MAP_SHARED, file.Descriptor(), 0);
        if (base == MAP_FAILED) {
            return IoFailure("map");
        }
        base_ = base;
        size_ = fileSize;
    }
    return static_cast<const char*>(base_) + offset;
}

}  // namespace tamsel::history
