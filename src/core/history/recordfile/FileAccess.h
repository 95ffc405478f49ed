#pragma once
// A move-only owner of one open file, with whole reads and writes at an offset, and the
// one-byte (or range) locks the record files rely on.
//
// Locks are POSIX open-file-description locks: they belong to this open file, so two stores
// of one process on the same files exclude each other just as two processes do, and closing
// another descriptor of the same file releases nothing. A lock held by someone else is
// retried after a short sleep until the wait time runs out; there is no blocking wait, so no
// lock cycle between parties can hang them for good.
//
// Every change a File makes (a write, a cut, removing a file) first asks the FileFaults seam,
// when one is given: tests stop the process there, or let only part of a write through, to
// prove that a crash at any change leaves the store whole.

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>

#include "core/history/recordfile/RecordFileError.h"

namespace tamsel::history {

// Which file an open file is, whatever name it goes by now.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileStat {
    std::int64_t size = 0;
    FileIdentity identity;
};

// One change of a file, as the FileFaults seam sees it.
struct FileChange {
    enum class Kind { Write, Truncate, Remove, Sync, Rename };
    Kind kind = Kind::Write;
    std::int64_t offset = 0;  // of a write; the new length of a cut
    std::int64_t size = 0;    // bytes of a write
    int fd = -1;  // the file's descriptor; -1 for a removal, a rename or a directory's sync
    // The file changed (the directory, for a directory's sync; the old name, for a rename).
    std::filesystem::path path = {};
    std::filesystem::path target = {};  // the new name, for a rename
};

// A test seam in the file layer. Production code passes none. It may be called from two
// threads at once (the syncs of one commit run side by side).
class FileFaults {
  public:
    virtual ~FileFaults() = default;
    // Called before each change, and before each sync (of a file or a directory; these
    // pass or fail only). Returns how many bytes of a write reach the file: all of
    // them (`size` or more) lets it go through; fewer tears it (those bytes are written,
    // then Torn() runs and the write fails); a negative number refuses any change, which
    // then fails without touching the file.
    virtual std::int64_t BeforeChange(const FileChange& change) = 0;
    virtual void Torn(const FileChange& change) = 0;
};

class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static Result<File> Open(const std::filesystem::path& path, bool writable,
                             FileFaults* faults = nullptr);
    // Creates the file, or empties it when it exists; read-write.
    static Result<File> Create(const std::filesystem::path& path, FileFaults* faults = nullptr);

    bool IsOpen() const { return fd_ >= 0; }
    bool Writable() const { return writable_; }
    void Close();

    // Reads exactly `size` bytes, or fails (a short read is Error::Damaged: the file ends
    // there).
    Status ReadAt(void* buffer, std::int64_t size, std::int64_t offset) const;
    Status WriteAt(const void* buffer, std::int64_t size, std::int64_t offset);
    Result<std::int64_t> Size() const;
    // Size and identity; refuses anything but a regular file.
    Result<FileStat> Stat() const;
    Status Truncate(std::int64_t size);
    // Makes what was written durable: the data and the length (fdatasync), or everything
    // about the file (fsync) when `everything`.
    Status Sync(bool everything = false);
    // Asks the kernel to start writing [offset, offset + size) to the disk now, without
    // waiting for it: a later Sync of a large change then has less left to wait for. Nothing
    // is promised by it, so it cannot fail.
    void StartWriteback(std::int64_t offset, std::int64_t size) const;

    int Descriptor() const { return fd_; }
    // The path the file was opened by; every failure of the file names it.
    const std::filesystem::path& Path() const { return path_; }

  private:
    Result<std::int64_t> Allowed(FileChange::Kind kind, std::int64_t offset, std::int64_t size);
    Status Failure(Error error, const std::string& what, FileStep step) const;

    int fd_ = -1;
    bool writable_ = false;
    FileFaults* faults_ = nullptr;
    std::filesystem::path path_;
};

// Starts the writeback of what a large change writes into a file as it goes, a megabyte at a
// time, so that the file's Sync at the end waits for little more than the last of it. Given
// no file, it does nothing (a change without syncs).
class WritebackPacer {
  public:
    explicit WritebackPacer(const File* file) : file_(file) {}
    void Wrote(std::int64_t offset, std::int64_t size);

  private:
    static constexpr std::int64_t kStep = 1 << 20;
    const File* file_;
    std::int64_t from_ = 0;  // the bytes written since the last start: [from_, to_)
    std::int64_t to_ = 0;
};

// Removes a file (missing is fine), asking the seam first.
Status RemoveFile(const std::filesystem::path& path, FileFaults* faults = nullptr);
// Gives the file at `from` the name `to`, asking the seam first. A file at `to` is replaced,
// or, without `replace`, kept: the rename then fails with Error::Exists and changes nothing.
Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                  FileFaults* faults = nullptr);
// Makes the entries of the directory holding `file` durable (created and removed names).
Status SyncDirectoryOf(const std::filesystem::path& file, FileFaults* faults = nullptr);
bool FileExists(const std::filesystem::path& path);
// The identity of the file a path names now; NotFound when there is none.
Result<FileIdentity> IdentityAt(const std::filesystem::path& path);
// Its length and identity; NotFound when there is none. One call tells both whether a path
// still names a file held open and, when it does, that file's length.
Result<FileStat> StatAt(const std::filesystem::path& path);

// One held lock over [start, start + length); length 0 reaches past any end of the file.
// Released when the object goes.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Exclusive locks need a writable file; a shared lock is taken for reading only.
    static Result<FileLock> Acquire(const File& file, std::int64_t start, std::int64_t length,
                                    bool exclusive, std::chrono::milliseconds wait);
    // Whether a lock of another party would keep this one from being taken now.
    static bool HeldElsewhere(const File& file, std::int64_t start, std::int64_t length,
                              bool exclusive);
    bool Held() const { return fd_ >= 0; }
    // Turns a held exclusive lock into a shared one, with no moment unlocked in between.
    Status Share();
    // Lets go of the part of the held range from `length` bytes on.
    Status Shrink(std::int64_t length);
    void Release();

  private:
    int fd_ = -1;
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
};

// A read-only mapping of a file, grown on demand, through which large reads avoid copying.
// Only bytes within `fileSize` may be viewed, where `fileSize` was read under the store lock,
// which keeps every cooperating writer from cutting the file while the views are used (every
// cut of the record files happens under the exclusive store lock).
class FileMapping {
  public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Bytes [offset, offset + length) of `file`. Maps the file anew (moving every earlier
    // view) only when the range lies beyond what is mapped.
    Result<const char*> View(const File& file, std::int64_t fileSize, std::int64_t offset,
                             std::int64_t length);
    void Release();

  private:
    void* base_ = nullptr;
    std::int64_t size_ = 0;
};

}  // namespace tamsel::history
