#pragma once
// The central directory of a zip archive as its bytes say, read here rather than through
// libzip for the two things libzip does not tell: where each entry's data lies in the archive
// (entries that share data would each look harmless while the archive unpacks to far more than
// it holds), and the raw bytes of each name with the marks of its encoding (an archive made on
// a Chinese Windows stores GBK names without any mark). The format is described at the top of
// ZipDirectory.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamsel::updater {

// Random access to an archive's bytes.
class ArchiveBytes {
  public:
    virtual ~ArchiveBytes() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly `size` bytes from `offset` into `out`; false when they are not all there.
    virtual bool Read(std::uint64_t offset, std::size_t size, std::string& out) const = 0;
};

class MemoryArchiveBytes final : public ArchiveBytes {
  public:
    explicit MemoryArchiveBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::size_t size, std::string& out) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

class FileArchiveBytes final : public ArchiveBytes {
  public:
    explicit FileArchiveBytes(const std::filesystem::path& file);
    ~FileArchiveBytes() override;
    FileArchiveBytes(const FileArchiveBytes&) = delete;
    FileArchiveBytes& operator=(const FileArchiveBytes&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::size_t size, std::string& out) const override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

struct DirectoryEntry {
    std::string rawName;    // the name's bytes as stored
    bool utf8Flag = false;  // general-purpose flag bit 11: the name is UTF-8
    // The name of an Info-ZIP Unicode Path field whose check value matches rawName.
    std::optional<std::string> unicodePath;
    std::uint64_t size = 0;            // unpacked, as declared
    std::uint64_t compressedSize = 0;  // as declared
    std::uint64_t headerOffset = 0;    // of the entry's local header
    std::uint64_t dataEnd = 0;         // just past its compressed data
};

struct ZipDirectory {
    std::vector<DirectoryEntry> entries;
    std::string problem;  // what is wrong with the directory (English, for the developer)
    bool ok() const { return problem.empty(); }
};

// Reads the end record, the central directory and every entry's local header; refuses more
// than `maxEntries` entries. Every read is checked against the end of the bytes.
ZipDirectory ReadZipDirectory(const ArchiveBytes& bytes, std::uint64_t maxEntries);

// The entry's name in UTF-8: as it is with the UTF-8 flag, else from a matching Unicode Path
// field, else read as GBK (code page 936), as archives made on a Chinese Windows store it.
std::string EntryNameUtf8(const DirectoryEntry& entry);

// Two entries (their indexes, the smaller first) whose stretches of the archive, from the local
// header to the end of the compressed data, overlap; none when every entry has its bytes to
// itself.
std::optional<std::pair<std::size_t, std::size_t>> FindOverlap(
    const std::vector<DirectoryEntry>& entries);

}  // namespace tamsel::updater
