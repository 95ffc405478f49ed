#pragma once
// The check of an update archive (zip) before anything of it reaches the disk, and its
// unpacking into a staging folder.
//
// An archive is refused as a whole when any entry
//   - has a name that could leave the folder it is unpacked into: empty, absolute ("/..."),
//     with a backslash, or with an empty, "." or ".." component (a trailing "/" marks a
//     folder), or a top-level name starting with kReservedPrefix (our staging folders);
//   - is a symbolic link or another special file (Unix mode bits in the entry);
//   - repeats a name, or is a file where another entry needs a folder;
//   - is encrypted or uses a compression method this build cannot read;
//   - would unpack to more than the limits allow: kMaxUnpackedBytes in total, or more than
//     kMaxRatio times its stored size (an archive bomb);
//   - reads back other than declared: more or fewer bytes than its header says, or a CRC
//     mismatch.
// Names and sizes are checked for every entry before any entry's data is read; the data is
// then read with the same limits enforced on the bytes actually produced.

#include <cstdint>
#include <filesystem>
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
    NotAnArchive,    // not a zip, an empty one, or its directory damaged or inconsistent
    UnsafeName,      // could leave the folder it is unpacked into
    SymbolicLink,    // a symbolic link
    SpecialFile,     // a device, pipe or socket
    NameConflict,    // a repeated name, or a file where a folder is needed
    Unsupported,     // encrypted, or a compression method we cannot read
    TooManyEntries,  // more than maxEntries
    TooLarge,        // more than maxUnpackedBytes in total
    RatioTooHigh,    // an entry more than maxRatio times its stored size
    DamagedEntry,    // the data reads back other than declared (size, CRC, format)
    WriteFailed,     // the staging folder could not be written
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
    std::string entry;   // the entry the problem is about, when there is one
    std::string detail;  // libzip's or the system's words, when there are some
    std::vector<ArchiveEntry> entries;
    bool ok() const { return problem == ArchiveProblem::None; }
};

// Whether an entry name (UTF-8, "/" separated) stays inside the folder it is unpacked into.
bool IsSafeEntryName(std::string_view name);

// Opens the archive held in `bytes`, checks it and reads every entry's data to the end,
// keeping nothing: everything short of writing files. For the fuzz target and tests.
ArchiveCheck ReadUpdateArchive(std::span<const std::uint8_t> bytes,
                               const ArchiveLimits& limits = {});

// Opens the archive file, checks it and unpacks every entry into `folder` (which must exist
// and be empty). On a problem the folder may hold part of the archive; the caller removes it.
ArchiveCheck UnpackUpdateArchive(const std::filesystem::path& archiveFile,
                                 const std::filesystem::path& folder,
                                 const ArchiveLimits& limits = {});

}  // namespace tamsel::updater
