#pragma once
// A move-only owner of one open file, with whole reads and writes at an offset, and the
// one-byte (or range) locks the record files rely on.
//
// Locks are POSIX open-file-description locks: they belong to this open file, so two stores
// of one process on the same files exclude each other just as two processes do, and closing
// another descriptor of the same file releases nothing. A lock held by someone else is
// retried after a short sleep until the wait time runs out; there is no blocking wait, so no
// lock cycle between parties can hang them for good.

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>

#include "core/history/RecordFileError.h"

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

class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static Result<File> Open(const std::filesystem::path& path, bool writable);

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

    int Descriptor() const { return fd_; }

  private:
    int fd_ = -1;
    bool writable_ = false;
};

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
    void Release();

  private:
    int fd_ = -1;
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
};

// A read-only mapping of a file, grown on demand, through which large reads avoid copying.
// Only bytes within `fileSize` may be viewed, where `fileSize` was read under a lock that
// keeps every cooperating writer from cutting the file below the viewed bytes while they
// are used (every cut of the record files happens under an exclusive lock over the bytes
// it removes).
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
