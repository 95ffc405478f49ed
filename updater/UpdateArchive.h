#pragma once
// The check of an update archive (zip) before anything of it reaches the disk, and its
// unpacking into a staging folder.
//
// An archive is refused as a whole when any entry
//   - has a name that could leave the folder it is unpacked into: empty, absolute ("/..."),
//     with a backslash or a zero byte, or with an empty, "." or ".." component (a trailing "/"
//     marks a folder), or a top-level name starting with kReservedPrefix (our staging folders);
//   - is a symbolic link or another special file (Unix mode bits in the entry);
//   - repeats a name, or is a file where another entry needs a folder;
//   - is encrypted or uses a compression method this build cannot read;
//   - would unpack to more than the limits allow: kMaxUnpackedBytes in total, or more than
//     kMaxRatio times its stored size (an archive bomb);
//   - shares bytes of the archive with another entry (its local header and data overlap the
//     other's): entries that each look harmless but unpack the same data again and again;
//   - reads back other than declared: more or fewer bytes than its header says, or a CRC
//     mismatch;
// and when all entries together would unpack to more than kMaxRatio times the archive's size.
// Names are UTF-8 when the entry says so (flag bit 11 or a Unicode Path field) and GBK
// otherwise, as a Chinese Windows writes them. Names and sizes are checked for every entry
// before any entry's data is read; the data is then read with the same limits enforced on the
// bytes actually produced.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::updater {

inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t(1) << 30;  // 1 GiB
inline constexpr std::uint64_t kMaxRatio = 200;
inline constexpr std::uint64_t kMaxEntries = 65536;
// Top-level names the updater keeps for itself in the program directory.
inline constexpr std::string_view kReservedPrefix = ".tamsel-update";

struct ArchiveLimits {
    std::uint64_t maxUnpackedBytes = kMaxUnpackedBytes;
    std::uint64_t maxRatio = kMaxRatio;
    std::uint64_t maxEntries = kMaxEntries;
};

enum class ArchiveProblem {
    None,
    NotAnArchive,         // not a zip, an empty one, or its directory damaged or inconsistent
    UnsafeName,           // could leave the folder it is unpacked into
    SymbolicLink,         // a symbolic link
    SpecialFile,          // a device, pipe or socket
    NameConflict,         // a repeated name, or a file where a folder is needed
    Unsupported,          // encrypted, or a compression method we cannot read
    TooManyEntries,       // more than maxEntries
    TooLarge,             // more than maxUnpackedBytes in total
    RatioTooHigh,         // an entry more than maxRatio times its stored size
    ArchiveRatioTooHigh,  // all entries together more than maxRatio times the archive's size
    OverlappingData,      // two entries share bytes of the archive
    DamagedEntry,         // the data reads back other than declared (size, CRC, format)
    WriteFailed,          // the staging folder could not be written
    Cancelled,            // the unpacking was cancelled
};

struct ArchiveEntry {
    std::uint64_t index = 0;  // in the archive
    std::string name;         // without the trailing "/" of a folder
    bool folder = false;
    std::uint64_t size = 0;        // unpacked, as declared
    std::uint64_t storedSize = 0;  // compressed, as declared
    std::uint32_t mode = 0644;     // permission bits to give the file
};

struct ArchiveCheck {
    ArchiveProblem problem = ArchiveProblem::None;
    std::string entry;       // the entry the problem is about, when there is one
    std::string otherEntry;  // the entry it overlaps (OverlappingData)
    // More about it when there is more: libzip's or the system's words, or our own reason.
    std::string detail;
    std::vector<ArchiveEntry> entries;
    bool ok() const { return problem == ArchiveProblem::None; }
};

// Whether an entry name (UTF-8, "/" separated) stays inside the folder it is unpacked into.
bool IsSafeEntryName(std::string_view name);

// Opens the archive held in `bytes`, checks it and reads every entry's data to the end,
// keeping nothing: everything short of writing files. For the fuzz target and tests.
ArchiveCheck ReadUpdateArchive(std::span<const std::uint8_t> bytes,
                               const ArchiveLimits& limits = {});

struct UnpackProgress {
    std::uint64_t unpacked = 0;  // bytes written so far
    std::uint64_t total = 0;     // of all files, as declared
};

inline constexpr std::chrono::milliseconds kUnpackProgressInterval{100};

// How an unpacking is followed and stopped, from the thread that unpacks.
struct UnpackWatch {
    // Checked between entries and between every block within one; the unpacking ends soon
    // after it becomes true, as Cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Called when the unpacking begins and ends, and in between at most every `interval`.
    std::function<void(const UnpackProgress&)> progress = {};
    std::chrono::milliseconds interval = kUnpackProgressInterval;
};

// Opens the archive file, checks it and unpacks every entry into `folder` (which must exist
// and be empty). Each file is synced to disk when it is complete. On a problem the folder may
// hold part of the archive; the caller removes it.
ArchiveCheck UnpackUpdateArchive(const std::filesystem::path& archiveFile,
                                 const std::filesystem::path& folder,
                                 const ArchiveLimits& limits = {}, const UnpackWatch& watch = {});

}  // namespace tamsel::updater
