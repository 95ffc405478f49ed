// Creating and resetting the two history files from their empty images; durable copies.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/history/recordfile/FileAccess.h"
#include "core/history/store/HistoryFiles.h"
#include "core/platform/AtomicFile.h"

namespace tamsel::history {
namespace {

Status SystemFailure(const std::string& what, const std::filesystem::path& path,
                     FileStep step = FileStep::Write) {
    return FailOn(Error::Io, what + " " + path.string() + ": " + std::strerror(errno), path, step);
}

// A fresh file beside `target` holding `bytes`, written in one piece. The caller moves or
// links it into place, so no one ever sees a half-written history file.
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

Status ReplaceKeepingBackup(const std::filesystem::path& target, std::string_view bytes) {
    auto temp = WriteBeside(target, bytes);
    if (!temp.ok()) {
        return temp.status;
    }
    auto backup = target;
    backup += ".bak";
    auto backupTemp = backup;
    backupTemp += ".new-" + std::to_string(::getpid());
    ::unlink(backupTemp.c_str());
    if (::link(target.c_str(), backupTemp.c_str()) == 0) {
        if (::rename(backupTemp.c_str(), backup.c_str()) != 0) {
            auto status = SystemFailure("keep backup", backup);
            ::unlink(backupTemp.c_str());
            ::unlink(temp.value.c_str());
            return status;
        }
    } else if (errno != ENOENT) {
        auto status = SystemFailure("keep backup", backup);
        ::unlink(temp.value.c_str());
        return status;
    }
    if (::rename(temp.value.c_str(), target.c_str()) != 0) {
        auto status = SystemFailure("replace", target);
        ::unlink(temp.value.c_str());
        return status;
    }
    return {};
}

Status CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The whole file or a failure: a copy must never stop short where a read failed.
    auto in = File::Open(from, false);
    if (!in.ok()) {
        return in.status;
    }
    auto size = in.value.Size();
    if (!size.ok()) {
        return size.status;
    }
    std::string bytes(std::size_t(size.value), '\0');
    if (auto s = in.value.ReadAt(bytes.data(), size.value, 0); !s.ok()) {
        return Fail(s.error, "read " + from.string() + ": " + s.detail);
    }
    if (auto written = platform::ReplaceFileAtomically(to, bytes); !written.ok()) {
        return Fail(Error::Io, written.detail);
    }
    return {};
}

}  // namespace tamsel::history
