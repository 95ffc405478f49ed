#include "updater/UpdateArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include <zip.h>

namespace tamsel::updater {
namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

ArchiveCheck Refused(ArchiveProblem problem, std::string entry = {}, std::string detail = {}) {
    ArchiveCheck check;
    check.problem = problem;
    check.entry = std::move(entry);
    check.detail = std::move(detail);
    return check;
}

std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// More than `ratio` times the stored size; an empty stored size holds no data at all.
bool OverRatio(std::uint64_t size, std::uint64_t stored, std::uint64_t ratio) {
    if (size == 0) {
        return false;
    }
    return stored == 0 ||
           static_cast<unsigned __int128>(size) > static_cast<unsigned __int128>(stored) * ratio;
}

// Where each entry's data goes once it passed the check.
class EntryWriter {
  public:
    virtual ~EntryWriter() = default;
    virtual bool Folder(const ArchiveEntry& entry) = 0;
    virtual bool Begin(const ArchiveEntry& entry) = 0;
    virtual bool Write(const char* data, std::size_t size) = 0;
    virtual bool End() = 0;
    std::string error;
};

class DiscardWriter final : public EntryWriter {
  public:
    bool Folder(const ArchiveEntry&) override { return true; }
    bool Begin(const ArchiveEntry&) override { return true; }
    bool Write(const char*, std::size_t) override { return true; }
    bool End() override { return true; }
};

// Files under a fresh folder: never through an existing name, never through a link.
class FolderWriter final : public EntryWriter {
  public:
    explicit FolderWriter(std::filesystem::path root) : root_(std::move(root)) {}
    ~FolderWriter() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool Folder(const ArchiveEntry& entry) override { return MakeFolders(root_ / entry.name); }

    bool Begin(const ArchiveEntry& entry) override {
        const std::filesystem::path file = root_ / entry.name;
        if (!MakeFolders(file.parent_path())) {
            return false;
        }
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        mode_ = entry.mode;
        return fd_ >= 0 || Fail(entry.name);
    }

    bool Write(const char* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return Fail("write");
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    bool End() override {
        const bool ok = ::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return (ok && closed) || Fail("close");
    }

  private:
    bool MakeFolders(const std::filesystem::path& folder) {
        std::error_code code;
        std::filesystem::create_directories(folder, code);
        return !code || Fail(code.message());
    }
    bool Fail(const std::string& what) {
        error = what + ": " + (errno != 0 ? std::strerror(errno) : "failed");
        return false;
    }

    std::filesystem::path root_;
    int fd_ = -1;
    std::uint32_t mode_ = 0644;
};

// Checks names, kinds and declared sizes of every entry, reading no data.
ArchiveCheck CheckUpdateArchive(zip_t* archive, const ArchiveLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        return Refused(ArchiveProblem::NotAnArchive, {}, zip_strerror(archive));
    }
    if (count == 0) {
        return Refused(ArchiveProblem::NotAnArchive, {}, "no entries");
    }
    if (static_cast<std::uint64_t>(count) > limits.maxEntries) {
        return Refused(ArchiveProblem::TooManyEntries);
    }
    ArchiveCheck check;
    std::set<std::string> names;
    std::set<std::string> neededFolders;
    std::uint64_t total = 0;
    constexpr auto kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded) {
            return Refused(ArchiveProblem::NotAnArchive, {}, zip_strerror(archive));
        }
        const std::string raw = stat.name;
        if (!IsSafeEntryName(raw)) {
            return Refused(ArchiveProblem::UnsafeName, raw);
        }
        ArchiveEntry entry;
        entry.index = i;
        entry.folder = raw.back() == '/';
        entry.name = entry.folder ? raw.substr(0, raw.size() - 1) : raw;
        entry.size = stat.size;
        entry.storedSize = stat.comp_size;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const std::uint32_t mode = attributes >> 16;
            switch (mode & S_IFMT) {
                case S_IFLNK:
                    return Refused(ArchiveProblem::SymbolicLink, entry.name);
                case S_IFDIR:
                    entry.folder = true;
                    break;
                case 0:
                case S_IFREG:
                    break;
                default:
                    return Refused(ArchiveProblem::SpecialFile, entry.name);
            }
            entry.mode = (mode & 0111) != 0 ? 0755 : 0644;
        }
        if (entry.folder) {
            if (entry.size > 0) {  // its data would never be read, nor counted against the limits
                return Refused(ArchiveProblem::DamagedEntry, entry.name, "a folder with data");
            }
            entry.mode = 0755;
        }
        if (((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
             stat.encryption_method != ZIP_EM_NONE) ||
            ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
             zip_compression_method_supported(stat.comp_method, 0) == 0)) {
            return Refused(ArchiveProblem::Unsupported, entry.name);
        }
        if (!entry.folder) {
            if (entry.size > limits.maxUnpackedBytes - total) {
                return Refused(ArchiveProblem::TooLarge, entry.name);
            }
            total += entry.size;
            if (OverRatio(entry.size, entry.storedSize, limits.maxRatio)) {
                return Refused(ArchiveProblem::RatioTooHigh, entry.name);
            }
        }
        if (!names.insert(entry.name).second) {
            return Refused(ArchiveProblem::NameConflict, entry.name);
        }
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            neededFolders.insert(entry.name.substr(0, slash));
        }
        check.entries.push_back(std::move(entry));
    }
    for (const ArchiveEntry& entry : check.entries) {
        if (!entry.folder && neededFolders.contains(entry.name)) {
            return Refused(ArchiveProblem::NameConflict, entry.name);
        }
    }
    return check;
}

ArchiveCheck ReadEntries(zip_t* archive, const ArchiveLimits& limits, EntryWriter& writer) {
    ArchiveCheck check = CheckUpdateArchive(archive, limits);
    if (!check.ok()) {
        return check;
    }
    std::vector<char> buffer(64 * 1024);
    for (const ArchiveEntry& entry : check.entries) {
        if (entry.folder) {
            if (!writer.Folder(entry)) {
                return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
            }
            continue;
        }
        ZipFileHandle file(zip_fopen_index(archive, entry.index, 0));
        if (!file) {
            return Refused(ArchiveProblem::DamagedEntry, entry.name, zip_strerror(archive));
        }
        if (!writer.Begin(entry)) {
            return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
        }
        std::uint64_t read = 0;
        while (true) {
            const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            if (n < 0) {
                return Refused(ArchiveProblem::DamagedEntry, entry.name,
                               zip_file_strerror(file.get()));
            }
            if (n == 0) {
                break;
            }
            read += static_cast<std::uint64_t>(n);
            // No entry produces more than its header declares, so the limits checked on the
            // declared sizes hold for the bytes produced too.
            if (read > entry.size) {
                return Refused(ArchiveProblem::DamagedEntry, entry.name,
                               "more data than its header declares");
            }
            if (!writer.Write(buffer.data(), static_cast<std::size_t>(n))) {
                return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
            }
        }
        if (read != entry.size) {
            return Refused(ArchiveProblem::DamagedEntry, entry.name,
                           "less data than its header declares");
        }
        if (!writer.End()) {
            return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
        }
    }
    return check;
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.size() > 4096 || name.front() == '/' ||
        name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    if (name.empty() || name.starts_with(kReservedPrefix)) {
        return false;
    }
    while (true) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        name.remove_prefix(slash + 1);
    }
}

ArchiveCheck ReadUpdateArchive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return Refused(ArchiveProblem::NotAnArchive);
    }
    ZipHandle archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        std::string detail = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Refused(ArchiveProblem::NotAnArchive, {}, std::move(detail));
    }
    zip_error_fini(&error);
    DiscardWriter discard;
    return ReadEntries(archive.get(), limits, discard);
}

ArchiveCheck UnpackUpdateArchive(const std::filesystem::path& archiveFile,
                                 const std::filesystem::path& folder, const ArchiveLimits& limits) {
    int code = 0;
    ZipHandle archive(zip_open(archiveFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        return Refused(ArchiveProblem::NotAnArchive, {}, ErrorText(code));
    }
    FolderWriter writer(folder);
    return ReadEntries(archive.get(), limits, writer);
}

}  // namespace tamsel::updater
