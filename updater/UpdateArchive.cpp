/*
 * Decides whether a zip update archive may be unpacked, and then reads every entry's data through
 * an EntryWriter, in two passes over the same libzip handle. CheckUpdateArchive first compares
 * libzip's view of the directory with an independent ReadZipDirectory parse of the raw bytes. It
 * then checks every entry's name, kind, encryption, compression method, declared sizes and data
 * placement without reading any data. ReadEntries runs only after that check passes, streaming
 * each file in 64 KiB blocks, bounding the bytes produced by the declared size, and reporting
 * progress and cancellation through UnpackWatch. ReadUpdateArchive and UnpackUpdateArchive differ
 * only in where the bytes come from and which writer receives them.
 */
#include "updater/UpdateArchive.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>

#include <zip.h>

#include "updater/EntryWriter.h"
#include "updater/ZipDirectory.h"

namespace tamsel::updater {
namespace {

// Deleter for ZipHandle; zip_discard closes the archive without writing anything back, which suits
// archives opened read-only.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// Builds a refusal whose entries list stays empty, so callers never see a partial list alongside a
// problem.
ArchiveCheck Refused(ArchiveProblem problem, std::string entry = {}, std::string detail = {}) {
    ArchiveCheck check;
    check.problem = problem;
    check.entry = std::move(entry);
    check.detail = std::move(detail);
    return check;
}

// Turns the integer error code that zip_open reports into libzip's message, releasing the
// temporary zip_error_t before returning.
std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// More than `ratio` times the stored size; an empty stored size holds no data at all.
bool OverRatio(std::uint64_t size, std::uint64_t stored, std::uint64_t ratio) {
    // A zero size never exceeds the ratio, while any data claimed from a zero stored size always
    // does; the 128-bit product keeps stored * ratio from wrapping around.
    if (size == 0) {
        return false;
    }
    return stored == 0 ||
           static_cast<unsigned __int128>(size) > static_cast<unsigned __int128>(stored) * ratio;
}

// Checks that libzip reads the same directory as ReadZipDirectory did, entry for entry, so
// that the names and stretches checked here are those of the data libzip unpacks.
bool SameEntry(const zip_stat_t& stat, const DirectoryEntry& entry) {
    // All three fields must be reported valid; a stat lacking any of them counts as a mismatch.
    constexpr auto kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
    return (stat.valid & kNeeded) == kNeeded && entry.rawName == stat.name &&
           entry.size == stat.size && entry.compressedSize == stat.comp_size;
}

// Checks names, kinds and declared sizes of every entry, and where their data lies, reading
// no data.
ArchiveCheck CheckUpdateArchive(zip_t* archive, const ArchiveBytes& bytes,
                                const ArchiveLimits& limits) {
    // A negative count means libzip could not report the entries, and its own error text becomes
    // the detail.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        return Refused(ArchiveProblem::NotAnArchive, {}, zip_strerror(archive));
    }
    if (count == 0) {
        return Refused(ArchiveProblem::NotAnArchive, {}, "其中没有任何条目");
    }
    // The count is bounded before ReadZipDirectory runs, and that function receives the same
    // bound.
    if (static_cast<std::uint64_t>(count) > limits.maxEntries) {
        return Refused(ArchiveProblem::TooManyEntries);
    }
    const ZipDirectory directory = ReadZipDirectory(bytes, limits.maxEntries);
    if (!directory.ok()) {
        return Refused(ArchiveProblem::NotAnArchive, {}, directory.problem);
    }
    // Both readers must see the same number of entries, so that index i refers to one entry in
    // both views.
    if (directory.entries.size() != static_cast<std::uint64_t>(count)) {
        return Refused(ArchiveProblem::NotAnArchive, {}, "目录前后不一致");
    }
    ArchiveCheck check;
    std::set<std::string> names;
    std::set<std::string> neededFolders;
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const DirectoryEntry& stored = directory.entries[i];
        zip_stat_t stat;
        zip_stat_init(&stat);
        // ZIP_FL_ENC_RAW makes stat.name the stored bytes, so it can be compared with rawName byte
        // for byte.
        if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) != 0 || !SameEntry(stat, stored)) {
            return Refused(ArchiveProblem::NotAnArchive, {}, "目录前后不一致");
        }
        const std::string raw = EntryNameUtf8(stored);
        // The zero byte is sought in the raw name, because the name that is checked and kept is
        // the one converted by EntryNameUtf8.
        if (stored.rawName.find('\0') != std::string::npos || !IsSafeEntryName(raw)) {
            return Refused(ArchiveProblem::UnsafeName, raw);
        }
        ArchiveEntry entry;
        entry.index = i;
        entry.folder = raw.back() == '/';
        entry.name = entry.folder ? raw.substr(0, raw.size() - 1) : raw;
        entry.size = stored.size;
        entry.storedSize = stored.compressedSize;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Unix modes sit in the upper 16 bits of the external attributes. For example, 0100744
            // is S_IFREG with an execute bit set, giving 0755. A type of 0 is treated as a plain
            // file, and entries from other systems keep the default 0644.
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
                return Refused(ArchiveProblem::DamagedEntry, entry.name, "文件夹条目带有数据");
            }
            // Folders always get 0755, whatever their mode bits said.
            entry.mode = 0755;
        }
        if (((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
             stat.encryption_method != ZIP_EM_NONE) ||
            ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
             zip_compression_method_supported(stat.comp_method, 0) == 0)) {
            return Refused(ArchiveProblem::Unsupported, entry.name);
        }
        if (!entry.folder) {
            // Total never exceeds maxUnpackedBytes, so the subtraction cannot wrap. With a 1 GiB
            // limit and total at the limit minus 10, an entry of size 20 is refused because 20 >
            // 10.
            if (entry.size > limits.maxUnpackedBytes - total) {
                return Refused(ArchiveProblem::TooLarge, entry.name);
            }
            total += entry.size;
            // With maxRatio 200 and a stored size of 10, a size of 2000 passes and 2001 is
            // refused.
            if (OverRatio(entry.size, entry.storedSize, limits.maxRatio)) {
                return Refused(ArchiveProblem::RatioTooHigh, entry.name);
            }
        }
        // Names are compared after the folder slash is stripped, so "a" and "a/" conflict.
        if (!names.insert(entry.name).second) {
            return Refused(ArchiveProblem::NameConflict, entry.name);
        }
        // Records every proper prefix ending before a slash: "a/b/c" adds "a" and "a/b".
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            neededFolders.insert(entry.name.substr(0, slash));
        }
        check.entries.push_back(std::move(entry));
    }
    // Runs after the loop because a file may come before or after the entry that needs a folder of
    // its name.
    for (const ArchiveEntry& entry : check.entries) {
        if (!entry.folder && neededFolders.contains(entry.name)) {
            return Refused(ArchiveProblem::NameConflict, entry.name);
        }
    }
    // Entries that share their data each keep to the ratio while together they unpack far
    // more than the archive holds: the archive as a whole keeps to it too.
    if (OverRatio(total, bytes.Size(), limits.maxRatio)) {
        return Refused(ArchiveProblem::ArchiveRatioTooHigh);
    }
    // check.entries holds one entry per directory index in the same order, so the indices
    // FindOverlap returns address both lists. The second entry is reported, with the first as
    // otherEntry.
    if (const auto overlap = FindOverlap(directory.entries)) {
        ArchiveCheck refused =
            Refused(ArchiveProblem::OverlappingData, check.entries[overlap->second].name);
        refused.otherEntry = check.entries[overlap->first].name;
        return refused;
    }
    return check;
}

// Reports the unpacking's progress at its start, its end and at most every interval between.
class ProgressReport {
  public:
    // watch_ is held by reference, so the UnpackWatch must outlive the report. In ReadEntries it
    // does, even for the temporary passed by ReadUpdateArchive.
    ProgressReport(const UnpackWatch& watch, std::uint64_t total) : watch_(watch) {
        progress_.total = total;
    }
    void Add(std::uint64_t bytes) {
        progress_.unpacked += bytes;
        // A report is sent only when at least one interval has passed since the last one; Now
        // resets that point.
        if (std::chrono::steady_clock::now() - last_ >= watch_.interval) {
            Now();
        }
    }
    void Now() {
        last_ = std::chrono::steady_clock::now();
        if (watch_.progress) {
            watch_.progress(progress_);
        }
    }

  private:
    const UnpackWatch& watch_;
    UnpackProgress progress_;
    std::chrono::steady_clock::time_point last_;
};

// Reads and hands data to the writer only after CheckUpdateArchive has passed, and returns that
// check, with its entry list, once every entry has been written.
ArchiveCheck ReadEntries(zip_t* archive, const ArchiveBytes& bytes, const ArchiveLimits& limits,
                         EntryWriter& writer, const UnpackWatch& watch) {
    ArchiveCheck check = CheckUpdateArchive(archive, bytes, limits);
    if (!check.ok()) {
        return check;
    }
    const auto cancelled = [&watch] { return watch.cancel != nullptr && watch.cancel->load(); };
    std::uint64_t total = 0;
    for (const ArchiveEntry& entry : check.entries) {
        // The same sum CheckUpdateArchive bounded; folders contribute nothing.
        total += entry.folder ? 0 : entry.size;
    }
    ProgressReport progress(watch, total);
    // Sends the first report, with 0 unpacked, before any data is read.
    progress.Now();
    std::vector<char> buffer(64 * 1024);
    for (const ArchiveEntry& entry : check.entries) {
        if (cancelled()) {
            return Refused(ArchiveProblem::Cancelled);
        }
        if (entry.folder) {
            if (!writer.Folder(entry)) {
                return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
            }
            continue;
        }
        // Entries are opened by their archive index, which CheckUpdateArchive confirmed to match
        // the raw directory.
        ZipFileHandle file(zip_fopen_index(archive, entry.index, 0));
        if (!file) {
            return Refused(ArchiveProblem::DamagedEntry, entry.name, zip_strerror(archive));
        }
        if (!writer.Begin(entry)) {
            return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
        }
        std::uint64_t read = 0;
        while (true) {
            if (cancelled()) {
                return Refused(ArchiveProblem::Cancelled, entry.name);
            }
            const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            // libzip reports read and format errors, including a CRC mismatch found at the end of
            // the data, as a negative count.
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
                return Refused(ArchiveProblem::DamagedEntry, entry.name, "解压出的数据比声明的多");
            }
            if (!writer.Write(buffer.data(), static_cast<std::size_t>(n))) {
                return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
            }
            progress.Add(static_cast<std::uint64_t>(n));
        }
        // Catches data that ends early, after the loop has stopped on a zero-length read.
        if (read != entry.size) {
            return Refused(ArchiveProblem::DamagedEntry, entry.name, "解压出的数据比声明的少");
        }
        if (!writer.End()) {
            return Refused(ArchiveProblem::WriteFailed, entry.name, writer.error);
        }
    }
    // Sends the final report, whose unpacked count equals total on this path.
    progress.Now();
    return check;
}

}  // namespace

ArchiveCheck ReadUpdateArchive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the buffer stays the caller's; the span outlives the archive, which is
    // discarded before this function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return Refused(ArchiveProblem::NotAnArchive);
    }
    ZipHandle archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // When opening fails, the source still belongs to the caller and is freed here. On success
        // the archive owns it, and ZipHandle's discard releases both.
        zip_source_free(source);
        std::string detail = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Refused(ArchiveProblem::NotAnArchive, {}, std::move(detail));
    }
    zip_error_fini(&error);
    DiscardWriter discard;
    // DiscardWriter takes the data without keeping it, and the empty UnpackWatch gives no cancel
    // flag and no progress callback.
    return ReadEntries(archive.get(), MemoryArchiveBytes(bytes), limits, discard, {});
}

ArchiveCheck UnpackUpdateArchive(const std::filesystem::path& archiveFile,
                                 const std::filesystem::path& folder, const ArchiveLimits& limits,
                                 const UnpackWatch& watch) {
    int code = 0;
    // The path is opened twice: libzip reads entries from it, and FileArchiveBytes supplies the
    // raw bytes that ReadZipDirectory parses and whose size bounds the whole-archive ratio.
    ZipHandle archive(zip_open(archiveFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        return Refused(ArchiveProblem::NotAnArchive, {}, ErrorText(code));
    }
    const FileArchiveBytes bytes(archiveFile);
    if (!bytes.ok()) {
        // errno is read right after FileArchiveBytes fails, before any other call can change it.
        return Refused(ArchiveProblem::NotAnArchive, {}, std::strerror(errno));
    }
    FolderWriter writer(folder);
    return ReadEntries(archive.get(), bytes, limits, writer, watch);
}

}  // namespace tamsel::updater
