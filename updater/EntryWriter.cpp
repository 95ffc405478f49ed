/*
 * Writes archive entries as files under a root folder, one at a time: Begin opens the file, Write
 * appends to it, and End sets its mode, syncs it and closes it. Folder and Begin both make any
 * missing parent folders first.
 */
#include "updater/EntryWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/platform/AtomicFile.h"

namespace tamsel::updater {

FolderWriter::~FolderWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FolderWriter::Folder(const ArchiveEntry& entry) {
    return MakeFolders(root_ / entry.name);
}

bool FolderWriter::Begin(const ArchiveEntry& entry) {
    const std::filesystem::path file = root_ / entry.name;
    if (!MakeFolders(file.parent_path())) {
        return false;
    }
    // O_EXCL fails on any existing name and O_NOFOLLOW on a link. Mode 0600 holds until End
    // applies the entry's mode, so a partly written file stays private.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    mode_ = entry.mode;
    return fd_ >= 0 || Fail(file.string());
}

bool FolderWriter::Write(const char* data, std::size_t size) {
    return platform::WriteAll(fd_, {data, size}) || Fail("write");
}

bool FolderWriter::End() {
    const bool ok = ::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Reset even when close failed, so the destructor never closes the descriptor a second time.
    fd_ = -1;
    return (ok && closed) || Fail("close");
}

bool FolderWriter::MakeFolders(const std::filesystem::path& folder) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = folder.string() + ": " + code.message();
        return false;
    }
    return true;
}

bool FolderWriter::Fail(const std::string& what) {
    error = what + ": " + (errno != 0 ? std::strerror(errno) : "failed");
    return false;
}

}  // namespace tamsel::updater
