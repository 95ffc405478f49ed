#pragma once
// Zip archives built by tests with libzip, hostile ones included, and a listing of a folder
// with a hash of every file, to show that a folder is byte for byte as before.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tamsel::test {

struct ZipEntry {
    std::string name;  // a trailing "/" makes a folder
    std::string data;  // a symbolic link's data is its target
    // Unix type and permission bits stored with the entry (0120777 for a symbolic link).
    std::uint32_t unixMode = 0100644;
    bool stored = false;  // stored as it is instead of deflated
    // The name's bytes as they are, without the UTF-8 flag (as a Chinese Windows writes GBK
    // names), unless libzip finds them valid UTF-8.
    bool rawName = false;
    int level = 9;  // of the deflation: 1 is fast, for big test data
};

// Writes the archive to `file`; a test failure when libzip refuses.
void BuildZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// Rewrites the unpacked size that the local and the central header of every entry declare:
// an archive whose headers lie about what its data unpacks to.
void SetDeclaredSizes(std::string& zip, std::uint32_t size);

// Writes the archive and returns its bytes.
std::string ZipBytes(const std::vector<ZipEntry>& entries);

// An archive taken apart at its central directory, to be changed and put together again: the
// bytes before the directory (local headers and data), and one record per central header.
struct CentralRecord {
    std::string fixed;  // the 46 bytes of the header; its three lengths are rewritten by JoinZip
    std::string name;
    std::string extra;
    std::string comment;

    std::uint16_t Flags() const;
    void SetFlags(std::uint16_t flags);
    std::uint64_t LocalHeaderOffset() const;
};

struct ZipParts {
    std::string body;
    std::vector<CentralRecord> records;
};

ZipParts SplitZip(const std::string& zip);
// The archive again, with the end record (and the ZIP64 end record and locator when `zip64`)
// counting the records as they are now.
std::string JoinZip(const ZipParts& parts, bool zip64 = false);
// Moves every record's sizes and local header offset into a ZIP64 extra field, as archivers do
// that write ZIP64 for every entry.
void UseZip64Fields(ZipParts& parts);

// An archive of `count` entries "f01", "f02", ... whose data overlap: each entry's data holds
// the local headers of all entries after it, then the data of the last one, `kernel`. Every
// entry reads back correctly (sizes and CRC as declared), yet the archive holds the kernel only
// once. With `deflated`, the kernel is deflated and each header is quoted in a stored deflate
// block, so every entry unpacks the whole kernel again (the overlapping zip bomb); else all
// entries are stored.
std::string OverlappingZip(const std::string& kernel, int count, bool deflated);

// Zeros with a varying byte every 600: deflates about 170 to 1, just under a ratio limit of
// 200.
std::string Compressible(std::size_t size);

// Every file, folder and link under `folder` by relative path: kind, mode, size and the
// SHA-256 of the contents (links: their target). Nothing is followed through a link.
std::map<std::string, std::string> ListingWithHashes(const std::filesystem::path& folder);

}  // namespace tamsel::test
