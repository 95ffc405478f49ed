#include "support/ZipBuilder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>

#include "support/TempDir.h"

namespace tamsel::test {
namespace {

std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

void BuildZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    std::filesystem::remove(file);
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the data at zip_close, below, while `entries` still holds it.
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
            }
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        const auto i = static_cast<zip_uint64_t>(index);
        if (!entry.name.ends_with('/')) {
            ASSERT_EQ(zip_set_file_compression(archive, i,
                                               entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9),
                      0);
        }
        if (entry.unixMode != 0) {
            ASSERT_EQ(zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX,
                                                       entry.unixMode << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

void SetDeclaredSizes(std::string& zip, std::uint32_t size) {
    // Local header "PK\3\4": unpacked size at offset 22; central header "PK\1\2": at 24.
    for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos;
         at = zip.find("PK\x03\x04", at + 4)) {
        PutLe32(zip, at + 22, size);
    }
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
         at = zip.find("PK\x01\x02", at + 4)) {
        PutLe32(zip, at + 24, size);
    }
}

std::map<std::string, std::string> ListingWithHashes(const std::filesystem::path& folder) {
    std::map<std::string, std::string> listing;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::filesystem::path& path = it->path();
        struct stat info;
        ::lstat(path.c_str(), &info);
        const std::string relative = std::filesystem::relative(path, folder).string();
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", info.st_mode);
        if (S_ISLNK(info.st_mode)) {
            listing[relative] =
                std::string("link ") + mode + " " + std::filesystem::read_symlink(path).string();
        } else if (S_ISDIR(info.st_mode)) {
            listing[relative] = std::string("folder ") + mode;
        } else {
            listing[relative] = std::string("file ") + mode + " " + std::to_string(info.st_size) +
                                " " + Sha256(TempDir::ReadFile(path));
        }
    }
    return listing;
}

}  // namespace tamsel::test
