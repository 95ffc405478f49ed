// Creating and resetting the two history files from their empty images; whole copies.
#include "core/history/store/HistoryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/history/recordfile/RecordFileJournal.h"

namespace tamsel::history {
namespace {

Status SystemFailure(const std::string& what, const std::filesystem::path& path,
                     FileStep step = FileStep::Write) {
    return FailOn(Error::Io, what + " " + path.string() + ": " + std::strerror(errno), path, step);
}

// A fresh file beside `target` holding `bytes`, written in one piece. The caller links it
// into place, so no one ever sees a half-written history file.
Result<std::filesystem::path> WriteBeside(const std::filesystem::path& target,
                                          std::string_view bytes) {
    static std::atomic<unsigned> serial{0};
    auto temp = target;
    temp += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return SystemFailure("create", temp, FileStep::Create);
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    const bool ok = written == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        return SystemFailure("write", temp);
    }
    return temp;
}

constexpr std::int64_t kCopyPiece = 1 << 20;

}  // namespace

Status CreateIfMissing(const std::filesystem::path& target, std::string_view bytes) {
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) {
        return {};
    }
    auto temp = WriteBeside(target, bytes);
    if (!temp.ok()) {
        return temp.status;
    }
    // link() refuses to replace: a file that appeared meanwhile stays as it is.
    Status status;
    if (::link(temp.value.c_str(), target.c_str()) != 0 && errno != EEXIST) {
        status = SystemFailure("create", target, FileStep::Create);
    }
    ::unlink(temp.value.c_str());
    return status;
}

Status CopyWhole(const File& from, const std::filesystem::path& to, Durability durability,
                 FileFaults* faults) {
    auto size = from.Size();
    if (!size.ok()) {
        return size.status;
    }
    auto temp = to;
    temp += "-new";
    auto out = File::Create(temp, faults);
    if (!out.ok()) {
        return out.status;
    }
    std::string piece;
    Status status;
    for (std::int64_t at = 0; at < size.value && status.ok(); at += kCopyPiece) {
        const std::int64_t n = std::min(kCopyPiece, size.value - at);
        piece.resize(std::size_t(n));
        // The whole file or a failure: a copy must never stop short where a read failed.
        status = from.ReadAt(piece.data(), n, at);
        if (status.ok()) {
            status = out.value.WriteAt(piece.data(), n, at);
        }
    }
    if (status.ok() && durability == Durability::Full) {
        status = out.value.Sync();
    }
    out.value.Close();
    if (status.ok()) {
        status = RenameFile(temp, to, /*replace=*/true, faults);
    }
    if (!status.ok()) {
        ::unlink(temp.c_str());
    }
    return status;
}

Status CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto in = File::Open(from, false);
    if (!in.ok()) {
        return in.status;
    }
    if (auto s = CopyWhole(in.value, to, Durability::Full, nullptr); !s.ok()) {
        return s;
    }
    return SyncDirectoryOf(to);
}

Status ReplacePairKeepingBackups(const StoreLocation& where, std::string_view table,
                                 std::string_view blocks) {
    // Only a file that held something is kept; a missing one is made from its new bytes (so
    // that the change below finds both), which is what the change would give it anyway.
    const bool hadTable = FileExists(where.table);
    const bool hadBlocks = FileExists(where.blocks);
    if (auto s = CreateIfMissing(where.table, table); !s.ok()) {
        return s;
    }
    if (auto s = CreateIfMissing(where.blocks, blocks); !s.ok()) {
        return s;
    }
    auto tableFile = File::Open(where.table, true, where.faults);
    if (!tableFile.ok()) {
        return tableFile.status;
    }
    // The pair under its exclusive lock: no writer of it is caught in between, and a change a
    // crash left unfinished is rolled back first, so that the copies hold a committed state.
    auto lock = StoreLock::Acquire(tableFile.value, where, LockMode::Exclusive);
    if (!lock.ok()) {
        return lock.status;
    }
    auto blockFile = File::Open(where.blocks, true, where.faults);
    if (!blockFile.ok()) {
        return blockFile.status;
    }
    for (const auto& [had, file] :
         {std::pair{hadTable, &tableFile.value}, std::pair{hadBlocks, &blockFile.value}}) {
        if (!had) {
            continue;
        }
        auto backup = file->Path();
        backup += ".bak";
        if (auto s = CopyWhole(*file, backup, where.durability, where.faults); !s.ok()) {
            return s;
        }
    }
    // The copies are durable before the first byte of the pair changes.
    if (where.durability == Durability::Full && (hadTable || hadBlocks)) {
        if (auto s = SyncDirectoryOf(where.table, where.faults); !s.ok()) {
            return s;
        }
    }
    StoreFiles files;
    files.table = &tableFile.value;
    files.blocks = &blockFile.value;
    files.journal = where.journal;
    files.durability = where.durability;
    files.faults = where.faults;
    files.setAside = where.setAside;
    Commit commit(files);
    commit.Write(StoreFile::Table, 0, std::string(table));
    commit.Truncate(StoreFile::Table, std::int64_t(table.size()));
    commit.Write(StoreFile::Blocks, 0, std::string(blocks));
    commit.Truncate(StoreFile::Blocks, std::int64_t(blocks.size()));
    return commit.Run();
}

}  // namespace tamsel::history
