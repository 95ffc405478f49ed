/*
 * Makes zip archives for tests in two ways: through libzip (BuildZip, and ZipBytes, which returns
 * what BuildZip wrote in a temporary folder), and by laying out ZIP headers by hand with the
 * little-endian helpers PutLe, AppendLe and GetLe. SplitZip and JoinZip are used as a pair around
 * edits. SplitZip cuts an archive that has no archive comment into the bytes before its central
 * directory and one CentralRecord per header. A test then changes the records (SetFlags,
 * UseZip64Fields), and JoinZip recounts their lengths and appends a new end record. OverlappingZip
 * writes a whole archive by hand so that its entries share bytes, and ListingWithHashes describes
 * a folder for byte-for-byte comparison.
 */
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "support/TempDir.h"

namespace tamsel::test {
namespace {

// Returns the digest as lowercase hex; EVP_Digest sets `length` to 32 for SHA-256, so the result
// has 64 characters.
std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Two hex digits plus the terminator that snprintf always writes.
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

// Overwrites `size` bytes at `at` with the low bytes of `value`, least significant first, so
// 0x0102 with size 2 becomes 0x02 then 0x01. operator[] does no bounds check, so the bytes must
// already exist.
void PutLe(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    PutLe(bytes, at, value, 4);
}

// Grows the string by `size` zero bytes and fills them. Successive calls therefore lay fields out
// in the order they are made.
void AppendLe(std::string& bytes, std::uint64_t value, int size) {
    bytes.append(static_cast<std::size_t>(size), '\0');
    PutLe(bytes, bytes.size() - static_cast<std::size_t>(size), value, size);
}

// Walks from the field's last byte down to its first, shifting each byte in, so the bytes 0x02,
// 0x01 read as 0x0102. at() throws when the field runs past the end.
std::uint64_t GetLe(const std::string& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size; i-- > 0;) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
}

}  // namespace

// ZIP_EXCL makes zip_open fail on an existing file, hence the remove first. An ASSERT_ failure
// returns only from this function, so callers go on unless they check for a fatal failure.
void BuildZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    std::filesystem::remove(file);
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        // With ZIP_FL_ENC_RAW libzip keeps the name's bytes as given instead of marking them
        // UTF-8.
        const zip_flags_t encoding = entry.rawName ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8;
        // A name ending in "/" becomes a folder entry with no data, so its data, compression and
        // level are ignored.
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(archive, entry.name.c_str(), encoding);
        } else {
            // libzip reads the data at zip_close, below, while `entries` still holds it.
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, encoding);
            // A source that zip_file_add refused still belongs to the caller and is freed here;
            // once it is added, the archive owns it.
            if (index < 0) {
                zip_source_free(source);
            }
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        const auto i = static_cast<zip_uint64_t>(index);
        // Folders carry no data, so only files get a method; the level matters only for deflate.
        if (!entry.name.ends_with('/')) {
            ASSERT_EQ(
                zip_set_file_compression(archive, i, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         static_cast<zip_uint32_t>(entry.level)),
                0);
        }
        // A mode of 0 keeps libzip's default attributes. Otherwise the Unix type and permission
        // bits go in the upper 16 bits, as Unix archivers store them: 0100644 becomes 0x81A40000.
        if (entry.unixMode != 0) {
            ASSERT_EQ(zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX,
                                                       entry.unixMode << 16),
                      0);
        }
    }
    // The archive is written only now, which is also when every buffer source is read.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// The offsets follow from the header layout: signature 4, version 2, flags 2, method 2, time 2,
// date 2, CRC 4 and compressed size 4 add up to 22. The central header has an extra 2-byte
// "version made by", giving 24. Every occurrence of either signature is patched, wherever it lies
// in the bytes.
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

// The temporary folder, and the archive in it, goes when `dir` leaves scope, after the bytes are
// read.
std::string ZipBytes(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    BuildZip(dir / "a.zip", entries);
    return TempDir::ReadFile(dir / "a.zip");
}

// Offset 8 is past the signature (4), "version made by" (2) and "version needed" (2).
std::uint16_t CentralRecord::Flags() const {
    return static_cast<std::uint16_t>(GetLe(fixed, 8, 2));
}

void CentralRecord::SetFlags(std::uint16_t flags) {
    PutLe(fixed, 8, flags, 2);
}

// The last 4 of the 46 fixed bytes.
std::uint64_t CentralRecord::LocalHeaderOffset() const {
    return GetLe(fixed, 42, 4);
}

// In the 22-byte end record, offset 10 holds the total entry count and offset 16 the directory's
// start. Records follow each other with no gap, each being 46 fixed bytes followed by its name,
// extra and comment, whose lengths sit at offsets 28, 30 and 32.
ZipParts SplitZip(const std::string& zip) {
    // The archives built here have no comment: the end record is the last 22 bytes.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(zip.compare(end, 4, "PK\x05\x06"), 0);
    const std::size_t count = GetLe(zip, end + 10, 2);
    std::size_t at = GetLe(zip, end + 16, 4);
    ZipParts parts;
    // Everything before the directory's start: local headers and data, unchanged, so their offsets
    // stay valid after JoinZip.
    parts.body = zip.substr(0, at);
    for (std::size_t i = 0; i < count; ++i) {
        CentralRecord record;
        record.fixed = zip.substr(at, 46);
        const std::size_t name = GetLe(zip, at + 28, 2);
        const std::size_t extra = GetLe(zip, at + 30, 2);
        const std::size_t comment = GetLe(zip, at + 32, 2);
        record.name = zip.substr(at + 46, name);
        record.extra = zip.substr(at + 46 + name, extra);
        record.comment = zip.substr(at + 46 + name + extra, comment);
        parts.records.push_back(std::move(record));
        // The next record begins right after this one's variable fields; a 5-byte name with a
        // 24-byte extra and no comment moves `at` by 75.
        at += 46 + name + extra + comment;
    }
    return parts;
}

// The directory is placed right after `body`, so local header offsets taken from SplitZip still
// hold. The three lengths are recomputed from the current strings, so an edited name or extra
// stays consistent.
std::string JoinZip(const ZipParts& parts, bool zip64) {
    std::string zip = parts.body;
    const std::uint64_t directoryAt = zip.size();
    for (const CentralRecord& record : parts.records) {
        std::string fixed = record.fixed;
        PutLe(fixed, 28, record.name.size(), 2);
        PutLe(fixed, 30, record.extra.size(), 2);
        PutLe(fixed, 32, record.comment.size(), 2);
        zip += fixed + record.name + record.extra + record.comment;
    }
    const std::uint64_t directorySize = zip.size() - directoryAt;
    const std::uint64_t count = parts.records.size();
    // The ZIP64 end record's size field counts the 44 bytes after it: versions 2+2, disk numbers
    // 4+4, two counts 8+8, size 8 and offset 8. The locator that follows holds disk 0, the
    // record's own offset and a total of one disk.
    if (zip64) {
        const std::uint64_t recordAt = zip.size();
        zip += "PK\x06\x06";
        AppendLe(zip, 44, 8);  // the size of the rest of the record
        AppendLe(zip, 45, 2);
        AppendLe(zip, 45, 2);
        AppendLe(zip, 0, 4);
        AppendLe(zip, 0, 4);
        AppendLe(zip, count, 8);
        AppendLe(zip, count, 8);
        AppendLe(zip, directorySize, 8);
        AppendLe(zip, directoryAt, 8);
        zip += "PK\x06\x07";
        AppendLe(zip, 0, 4);
        AppendLe(zip, recordAt, 8);
        AppendLe(zip, 1, 4);
    }
    // The classic end record still ends the archive. With `zip64` its count, size and offset hold
    // the all-ones values that send readers to the ZIP64 record. Its comment length is 0, so the
    // result is again 22 bytes long at the end, as SplitZip expects.
    zip += "PK\x05\x06";
    AppendLe(zip, 0, 2);
    AppendLe(zip, 0, 2);
    AppendLe(zip, zip64 ? 0xFFFF : count, 2);
    AppendLe(zip, zip64 ? 0xFFFF : count, 2);
    AppendLe(zip, zip64 ? 0xFFFFFFFF : directorySize, 4);
    AppendLe(zip, zip64 ? 0xFFFFFFFF : directoryAt, 4);
    AppendLe(zip, 0, 2);
    return zip;
}

// Header ID 0x0001 with 24 data bytes: unpacked size, compressed size and offset, 8 bytes each in
// that order. The 32-bit fields become all ones so readers must use the extra. Only the central
// records change; the local headers in `body` keep their sizes.
void UseZip64Fields(ZipParts& parts) {
    for (CentralRecord& record : parts.records) {
        std::string field;
        AppendLe(field, 0x0001, 2);
        AppendLe(field, 24, 2);
        AppendLe(field, GetLe(record.fixed, 24, 4), 8);  // unpacked size
        AppendLe(field, GetLe(record.fixed, 20, 4), 8);  // compressed size
        AppendLe(field, GetLe(record.fixed, 42, 4), 8);  // local header offset
        record.extra = field + record.extra;
        PutLe(record.fixed, 20, 0xFFFFFFFF, 4);
        PutLe(record.fixed, 24, 0xFFFFFFFF, 4);
        PutLe(record.fixed, 42, 0xFFFFFFFF, 4);
        PutLe(record.fixed, 6, 45, 2);  // version needed: ZIP64
    }
}

// Window bits of -15 give raw deflate with no zlib header or checksum, as ZIP entries hold. An
// output of deflateBound's size lets one Z_FINISH call finish the stream.
std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to what deflate actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// crc32 started from 0 gives the CRC-32 that ZIP headers declare. The uInt cast limits `data` to
// what fits in that type.
std::uint32_t Crc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Entries are built from last to first because each one's data is the next entry's local header
// plus that entry's data. Only the first local header is written outright; the later ones lie
// inside its data. With three stored entries named "f01".."f03", the offsets are 0, 33 and 66.
std::string OverlappingZip(const std::string& kernel, int count, bool deflated) {
    const std::uint16_t method = deflated ? 8 : 0;
    struct Entry {
        std::string name;
        std::string data;  // as stored
        std::string out;   // as it unpacks
        std::uint32_t crc = 0;
        std::uint64_t offset = 0;
    };
    std::vector<Entry> entries(static_cast<std::size_t>(count));
    // The fixed fields that local and central headers share, from "version needed" on.
    const auto shared = [method](const Entry& entry) {
        std::string fields;
        AppendLe(fields, 20, 2);      // version needed
        AppendLe(fields, 0, 2);       // flags
        AppendLe(fields, method, 2);  // method
        AppendLe(fields, 0, 2);       // time
        AppendLe(fields, 0x21, 2);    // date: 1980-01-01
        AppendLe(fields, entry.crc, 4);
        AppendLe(fields, entry.data.size(), 4);
        AppendLe(fields, entry.out.size(), 4);
        AppendLe(fields, entry.name.size(), 2);
        AppendLe(fields, 0, 2);  // extra field length
        return fields;
    };
    const auto localHeader = [&shared](const Entry& entry) {
        return "PK\x03\x04" + shared(entry) + entry.name;
    };
    for (int i = count - 1; i >= 0; --i) {
        Entry& entry = entries[static_cast<std::size_t>(i)];
        char name[16];
        // For example i = 0 gives "f01". Two digits up to 99 entries, more digits beyond that;
        // `name` has room for them.
        std::snprintf(name, sizeof name, "f%02d", i + 1);
        entry.name = name;
        if (i == count - 1) {
            entry.data = deflated ? RawDeflate(kernel) : kernel;
            entry.out = kernel;
        } else {
            const Entry& next = entries[static_cast<std::size_t>(i) + 1];
            const std::string header = localHeader(next);
            std::string quote;
            // The first byte, 0, is a non-final stored block (BFINAL 0, BTYPE 00). LEN and NLEN
            // follow, the second being the first's one's complement: a 33-byte header gives 0x0021
            // and 0xFFDE. The quoted header then unpacks as itself, and inflation carries on into
            // the next entry's deflate stream.
            if (deflated) {  // a stored block, not the last, holding the header as it is
                AppendLe(quote, 0, 1);
                AppendLe(quote, header.size(), 2);
                AppendLe(quote, ~header.size() & 0xFFFF, 2);
            }
            entry.data = quote + header + next.data;
            entry.out = header + next.out;
        }
        // The CRC covers the unpacked bytes, which is what readers check.
        entry.crc = Crc(entry.out);
    }
    std::string zip = localHeader(entries[0]) + entries[0].data;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Entry i's header starts inside entry i-1's data, right after that entry's own header (30
        // + name) and, when deflated, after the 5-byte block header. With 3-character names: 0,
        // 38, 76.
        entries[i].offset =
            entries[i - 1].offset + 30 + entries[i - 1].name.size() + (deflated ? 5 : 0);
    }
    const std::uint64_t directoryAt = zip.size();
    // Each central header is 46 bytes plus its name: signature, "version made by" and the same 26
    // shared bytes as the local header.
    for (const Entry& entry : entries) {
        zip += "PK\x01\x02";
        AppendLe(zip, 20, 2);  // version made by
        zip += shared(entry);
        AppendLe(zip, 0, 2);  // comment length
        AppendLe(zip, 0, 2);  // disk
        AppendLe(zip, 0, 2);  // internal attributes
        AppendLe(zip, 0, 4);  // external attributes
        AppendLe(zip, entry.offset, 4);
        zip += entry.name;
    }
    const std::uint64_t directorySize = zip.size() - directoryAt;
    // An end record with no comment, counting every entry, as in JoinZip's non-ZIP64 case.
    zip += "PK\x05\x06";
    AppendLe(zip, 0, 4);
    AppendLe(zip, entries.size(), 2);
    AppendLe(zip, entries.size(), 2);
    AppendLe(zip, directorySize, 4);
    AppendLe(zip, directoryAt, 4);
    AppendLe(zip, 0, 2);
    return zip;
}

// Appends 601-byte blocks (600 zeros and one varying byte) until `size` is reached, then trims to
// exactly `size`. A size of 0 gives an empty string.
std::string Compressible(std::size_t size) {
    std::string data;
    for (std::uint64_t i = 0; data.size() < size; ++i) {
        data.append(600, '\0');
        data += static_cast<char>((i * 2654435761u >> 13) & 0xFF);
    }
    return data.substr(0, size);
}

// lstat describes a link itself, and recursive_directory_iterator does not descend through folder
// links by default. The mode is printed in octal with its type bits, so a 5-byte file reads "file
// 100644 5 " followed by its hash. Keying by relative path makes two listings of equal trees
// compare equal.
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
