// The parts of a zip archive read here (all numbers little-endian):
//
// End of central directory record, the last 22 bytes of the archive before its comment:
//     0  4  signature 50 4B 05 06 ("PK\5\6")
//     4  2  number of this disk           6  2  disk of the central directory
//     8  2  entries on this disk         10  2  entries in all
//    12  4  size of the central directory
//    16  4  offset of the central directory
//    20  2  length of the comment that follows (to the end of the archive)
// A value of all FF bytes in a count, size or offset says that the ZIP64 record holds it. That
// record is named by the ZIP64 locator, the 20 bytes just before the end record:
//     0  4  signature 50 4B 06 07         4  4  disk of the ZIP64 record
//     8  8  offset of the ZIP64 record   16  4  number of disks
// ZIP64 end of central directory record:
//     0  4  signature 50 4B 06 06         4  8  size of the rest of the record
//    12  2  version made by              14  2  version needed
//    16  4  number of this disk          20  4  disk of the central directory
//    24  8  entries on this disk         32  8  entries in all
//    40  8  size of the central directory
//    48  8  offset of the central directory
//
// Central directory header, one per entry, back to back:
//     0  4  signature 50 4B 01 02         4  2  version made by
//     6  2  version needed                8  2  flags (bit 11: the name and comment are UTF-8)
//    10  2  compression method           12  4  time and date
//    16  4  CRC-32                       20  4  compressed size
//    24  4  unpacked size                28  2  name length n
//    30  2  extra field length m         32  2  comment length k
//    34  2  disk of the local header     36  2  internal attributes
//    38  4  external attributes          42  4  offset of the local header
//    46  n  name, then m bytes of extra fields, then k bytes of comment
// Extra fields are records of a 2-byte id and a 2-byte length. Id 0001 (ZIP64) holds, in this
// order, 8 bytes for each of the unpacked size, the compressed size and the local header offset
// that the header gave as FF FF FF FF, then 4 bytes for a disk given as FF FF. Id 7075 (Info-ZIP
// Unicode Path) holds a version byte 1, the CRC-32 of the header's name, and the name in UTF-8.
//
// Local header, at the offset its central header names, followed by the compressed data:
//     0  4  signature 50 4B 03 04         4  2  version needed
//     6  2  flags                         8  2  compression method
//    10  4  time and date                14  4  CRC-32
//    18  4  compressed size              22  4  unpacked size
//    26  2  name length n                28  2  extra field length m
//    30  n  name, then m bytes of extra fields, then the compressed data
#include "updater/ZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "core/text/CodePage.h"

namespace tamsel::updater {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint16_t kUtf8NameFlag = 1u << 11;

std::uint64_t Le(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    std::uint64_t position = 0;  // of the end record (or of the ZIP64 record when there is one)
};

// The end record nearest the end whose comment reaches exactly to the end of the archive.
std::optional<EndRecord> FindEndRecord(const ArchiveBytes& bytes, std::string& problem) {
    const std::uint64_t size = bytes.Size();
    if (size < kEndRecordSize) {
        problem = "too short for a zip archive";
        return std::nullopt;
    }
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, kEndRecordSize + kMaxComment);
    std::string tail;
    if (!bytes.Read(size - tailSize, tailSize, tail)) {
        problem = "cannot read the end of the archive";
        return std::nullopt;
    }
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
        if (tail.compare(at, 4, "PK\x05\x06") != 0 ||
            Le(tail, at + 20, 2) != tail.size() - at - kEndRecordSize) {
            continue;
        }
        if (Le(tail, at + 4, 2) != 0 || Le(tail, at + 6, 2) != 0) {
            problem = "an archive split over several disks";
            return std::nullopt;
        }
        EndRecord end;
        end.entries = Le(tail, at + 10, 2);
        end.directorySize = Le(tail, at + 12, 4);
        end.directoryOffset = Le(tail, at + 16, 4);
        end.position = size - tailSize + at;
        return end;
    }
    problem = "no end of central directory record";
    return std::nullopt;
}

// Replaces the end record's values with the ZIP64 record's, when a locator precedes it.
bool ReadZip64End(const ArchiveBytes& bytes, EndRecord& end, std::string& problem) {
    if (end.position < kLocatorSize) {
        return true;
    }
    std::string locator;
    if (!bytes.Read(end.position - kLocatorSize, kLocatorSize, locator) ||
        locator.compare(0, 4, "PK\x06\x07") != 0) {
        return true;  // no ZIP64 record
    }
    const std::uint64_t recordAt = Le(locator, 8, 8);
    std::string record;
    if (recordAt > end.position - kLocatorSize ||
        end.position - kLocatorSize - recordAt < kZip64EndSize ||
        !bytes.Read(recordAt, kZip64EndSize, record) || record.compare(0, 4, "PK\x06\x06") != 0) {
        problem = "a damaged ZIP64 end record";
        return false;
    }
    if (Le(record, 16, 4) != 0 || Le(record, 20, 4) != 0) {
        problem = "an archive split over several disks";
        return false;
    }
    end.entries = Le(record, 32, 8);
    end.directorySize = Le(record, 40, 8);
    end.directoryOffset = Le(record, 48, 8);
    end.position = recordAt;
    return true;
}

// Takes the ZIP64 values and the Unicode Path name out of an entry's extra fields.
bool ReadExtraFields(std::string_view extra, DirectoryEntry& entry, bool sizeInZip64,
                     bool compressedInZip64, bool offsetInZip64, std::string& problem) {
    while (!extra.empty()) {
        if (extra.size() < 4 || extra.size() - 4 < Le(extra, 2, 2)) {
            problem = "an extra field runs past its header";
            return false;
        }
        const auto id = static_cast<std::uint16_t>(Le(extra, 0, 2));
        const std::string_view data = extra.substr(4, Le(extra, 2, 2));
        if (id == kZip64Field) {
            std::size_t at = 0;
            for (auto [wanted, value] : {std::pair{sizeInZip64, &entry.size},
                                         std::pair{compressedInZip64, &entry.compressedSize},
                                         std::pair{offsetInZip64, &entry.headerOffset}}) {
                if (!wanted) {
                    continue;
                }
                if (data.size() < at + 8) {
                    problem = "a ZIP64 field too short for its values";
                    return false;
                }
                *value = Le(data, at, 8);
                at += 8;
            }
        } else if (id == kUnicodePathField && data.size() >= 5 && data[0] == 1 &&
                   Le(data, 1, 4) == Crc32(entry.rawName)) {
            entry.unicodePath = std::string(data.substr(5));
        }
        extra.remove_prefix(4 + data.size());
    }
    return true;
}

// Where the entry's data ends, from its local header.
bool ReadLocalHeader(const ArchiveBytes& bytes, DirectoryEntry& entry, std::string& problem) {
    std::string header;
    if (!bytes.Read(entry.headerOffset, kLocalHeaderSize, header) ||
        header.compare(0, 4, "PK\x03\x04") != 0) {
        problem = "no local header where the directory says";
        return false;
    }
    const std::uint64_t dataStart =
        entry.headerOffset + kLocalHeaderSize + Le(header, 26, 2) + Le(header, 28, 2);
    if (entry.compressedSize > bytes.Size() || dataStart > bytes.Size() - entry.compressedSize) {
        problem = "entry data runs past the end of the archive";
        return false;
    }
    entry.dataEnd = dataStart + entry.compressedSize;
    return true;
}

}  // namespace

bool MemoryArchiveBytes::Read(std::uint64_t offset, std::size_t size, std::string& out) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(bytes_.data() + offset), size);
    return true;
}

FileArchiveBytes::FileArchiveBytes(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info;
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0) {
        size_ = static_cast<std::uint64_t>(info.st_size);
    }
}

FileArchiveBytes::~FileArchiveBytes() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileArchiveBytes::Read(std::uint64_t offset, std::size_t size, std::string& out) const {
    if (fd_ < 0 || offset > size_ || size > size_ - offset) {
        return false;
    }
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ZipDirectory ReadZipDirectory(const ArchiveBytes& bytes, std::uint64_t maxEntries) {
    ZipDirectory directory;
    std::optional<EndRecord> end = FindEndRecord(bytes, directory.problem);
    if (!end || !ReadZip64End(bytes, *end, directory.problem)) {
        return directory;
    }
    if (end->entries > maxEntries) {
        directory.problem = "more entries than allowed";
        return directory;
    }
    if (end->directoryOffset > end->position ||
        end->directorySize > end->position - end->directoryOffset) {
        directory.problem = "the central directory runs past its end record";
        return directory;
    }
    std::string central;
    if (!bytes.Read(end->directoryOffset, end->directorySize, central)) {
        directory.problem = "cannot read the central directory";
        return directory;
    }
    std::string_view rest = central;
    for (std::uint64_t i = 0; i < end->entries; ++i) {
        if (rest.size() < kCentralHeaderSize || rest.compare(0, 4, "PK\x01\x02") != 0) {
            directory.problem = "fewer central directory headers than the end record counts";
            return directory;
        }
        const std::size_t nameLength = Le(rest, 28, 2);
        const std::size_t extraLength = Le(rest, 30, 2);
        const std::size_t commentLength = Le(rest, 32, 2);
        const std::size_t headerLength =
            kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (rest.size() < headerLength) {
            directory.problem = "a central directory header runs past the directory";
            return directory;
        }
        DirectoryEntry entry;
        entry.rawName = std::string(rest.substr(kCentralHeaderSize, nameLength));
        entry.utf8Flag = (Le(rest, 8, 2) & kUtf8NameFlag) != 0;
        entry.compressedSize = Le(rest, 20, 4);
        entry.size = Le(rest, 24, 4);
        entry.headerOffset = Le(rest, 42, 4);
        if (Le(rest, 34, 2) != 0) {
            directory.problem = "an entry on another disk";
            return directory;
        }
        constexpr std::uint64_t kInZip64 = 0xFFFFFFFF;
        if (!ReadExtraFields(rest.substr(kCentralHeaderSize + nameLength, extraLength), entry,
                             entry.size == kInZip64, entry.compressedSize == kInZip64,
                             entry.headerOffset == kInZip64, directory.problem) ||
            !ReadLocalHeader(bytes, entry, directory.problem)) {
            return directory;
        }
        if (entry.dataEnd > end->directoryOffset) {
            directory.problem = "entry data runs into the central directory";
            return directory;
        }
        directory.entries.push_back(std::move(entry));
        rest.remove_prefix(headerLength);
    }
    return directory;
}

std::string EntryNameUtf8(const DirectoryEntry& entry) {
    if (entry.utf8Flag) {
        return entry.rawName;
    }
    if (entry.unicodePath) {
        return *entry.unicodePath;
    }
    return text::GbkToUtf8(entry.rawName);
}

std::optional<std::pair<std::size_t, std::size_t>> FindOverlap(
    const std::vector<DirectoryEntry>& entries) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
        return entries[a].headerOffset < entries[b].headerOffset;
    });
    // Sorted by start, a stretch overlaps another only if it overlaps the one right after it
    // or one that reaches further back; keeping the furthest end seen finds both.
    std::size_t furthest = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (entries[order[furthest]].dataEnd > entries[order[i]].headerOffset) {
            return std::pair{std::min(order[furthest], order[i]),
                             std::max(order[furthest], order[i])};
        }
        if (entries[order[i]].dataEnd > entries[order[furthest]].dataEnd) {
            furthest = i;
        }
    }
    return std::nullopt;
}

}  // namespace tamsel::updater
