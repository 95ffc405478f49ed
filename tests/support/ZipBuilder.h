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
};

// Writes the archive to `file`; a test failure when libzip refuses.
void BuildZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// Rewrites the unpacked size that the local and the central header of every entry declare:
// an archive whose headers lie about what its data unpacks to.
void SetDeclaredSizes(std::string& zip, std::uint32_t size);

// Every file, folder and link under `folder` by relative path: kind, mode, size and the
// SHA-256 of the contents (links: their target). Nothing is followed through a link.
std::map<std::string, std::string> ListingWithHashes(const std::filesystem::path& folder);

}  // namespace tamsel::test
