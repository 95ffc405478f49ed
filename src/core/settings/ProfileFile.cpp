/*
 * Reads and writes profile strings in a file on disk by loading the whole file with ReadWholeFile,
 * handing its bytes to ProfileText for the lookup or the edit, and, for a write, handing the
 * edited text to ReplaceFileAtomically. A write checks all its entries first, then reads, then
 * edits, then replaces. A bad entry or an unreadable file therefore stops it before anything
 * reaches the disk. For a write, a missing file counts as empty text, so the first write creates
 * it.
 */
#include "core/settings/ProfileFile.h"

#include "core/platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace tamsel::settings {
namespace fs = std::filesystem;
namespace {

// Joins a label and the system's text for an errno value: "open p.ini" and ENOENT give "open
// p.ini: " followed by the strerror text for ENOENT.
std::string ErrorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Result of ReadWholeFile: bytes is filled only when status is Ok, and detail only when it is not.
struct FileRead {
    ProfileStatus status = ProfileStatus::Ok;  // Ok, NotFound (missing) or ReadFailed
    std::string bytes;
    std::string detail;
};

FileRead ReadWholeFile(const fs::path& path) {
    FileRead result;
    // O_CLOEXEC keeps the descriptor from passing into programs started by exec.
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // Only ENOENT counts as missing. Any other open error, such as EACCES, is ReadFailed,
        // which makes a write give up rather than replace a file it could not see.
        result.status = errno == ENOENT ? ProfileStatus::NotFound : ProfileStatus::ReadFailed;
        result.detail = ErrorText("open " + path.string(), errno);
        return result;
    }
    char buffer[8192];
    for (;;) {
        // Reads in 8192-byte chunks until read returns 0 at end of file: a 20000-byte file takes
        // reads of 8192, 8192 and 3616 bytes, then one that returns 0.
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return result;
        }
        if (n < 0) {
            // A read cut short by a signal is retried, not treated as a failure.
            if (errno == EINTR) {
                continue;
            }
            result.status = ProfileStatus::ReadFailed;
            result.detail = ErrorText("read " + path.string(), errno);
            // Drops the bytes read so far, so a failed read never passes on part of the file.
            result.bytes.clear();
            return result;
        }
        result.bytes.append(buffer, std::size_t(n));
    }
}

// Builds the developer text for a rejected entry. For EmptyKey, section "Main" and key "" it gives
// "empty key name in [Main] "; None leaves the description empty.
std::string EntryError(ProfileNameError error, std::string_view section, std::string_view key) {
    const char* what = "";
    switch (error) {
        case ProfileNameError::EmptySection:
            what = "empty section name";
            break;
        case ProfileNameError::BadSection:
            what = "section name with a line break or zero byte";
            break;
        case ProfileNameError::EmptyKey:
            what = "empty key name";
            break;
        case ProfileNameError::BadKey:
            what = "key name that would not read back as this key";
            break;
        case ProfileNameError::BadValue:
            what = "value with a line break or zero byte";
            break;
        case ProfileNameError::None:
            break;
    }
    return std::string(what) + " in [" + std::string(section) + "] " + std::string(key);
}

}  // namespace

// Status becomes Ok only when the key is found. A file that could not be opened or read keeps the
// status the file read gave, NotFound or ReadFailed, and the default as value.
ProfileReadResult ReadProfileString(const fs::path& path, std::string_view section,
                                    std::string_view key, std::string_view defaultValue) {
    ProfileReadResult result;
    // The default is given without trailing blanks, as the profile-string read does.
    std::string_view trimmedDefault = defaultValue;
    while (!trimmedDefault.empty() &&
           (trimmedDefault.back() == ' ' || trimmedDefault.back() == '\t')) {
        trimmedDefault.remove_suffix(1);
    }
    // Set before the file is read, so every early return carries the default, cut like a found
    // value. Default "abc \t" gives "abc".
    result.value = CutToReadBuffer(trimmedDefault);
    FileRead file = ReadWholeFile(path);
    if (file.status != ProfileStatus::Ok) {
        result.status = file.status;
        return result;
    }
    // Get gives nothing for a missing section or key, which leaves the NotFound status the result
    // starts with.
    if (auto value = ProfileText(std::move(file.bytes)).Get(section, key)) {
        result.value = std::move(*value);
        result.status = ProfileStatus::Ok;
    }
    return result;
}

ProfileWriteResult WriteProfileString(const fs::path& path, std::string_view section,
                                      std::string_view key, std::string_view value) {
    // A single write goes through the batch path, so it gets the same checks and the same atomic
    // replacement.
    return WriteProfileStrings(path, section, {ProfileEntry(key, value)});
}

ProfileWriteResult WriteProfileStrings(const fs::path& path, std::string_view section,
                                       const std::vector<ProfileEntry>& entries) {
    // All entries are checked before the file is read, so one bad entry in a batch keeps every
    // entry from being written.
    for (const auto& [key, value] : entries) {
        const ProfileNameError error = CheckProfileEntry(section, key, value);
        if (error != ProfileNameError::None) {
            return {ProfileStatus::BadEntry, EntryError(error, section, key)};
        }
    }
    // The path FollowLinks gives is used for both the read and the replacement, so the text edited
    // and the file replaced are the same.
    const fs::path target = platform::FollowLinks(path);
    FileRead file = ReadWholeFile(target);
    // NotFound is no error here: the empty text gets the section and keys, and the replacement
    // creates the file.
    if (file.status == ProfileStatus::ReadFailed) {
        return {ProfileStatus::ReadFailed, file.detail};
    }
    ProfileText profile(std::move(file.bytes));
    // Set's result is not looked at, because each entry already passed CheckProfileEntry above,
    // the same check Set runs. A later entry with the same key replaces the line an earlier one
    // wrote.
    for (const auto& [key, value] : entries) {
        profile.Set(section, key, value);
    }
    if (auto written = platform::ReplaceFileAtomically(target, profile.bytes()); !written.ok()) {
        return {ProfileStatus::WriteFailed, std::move(written.detail)};
    }
    // A default ProfileWriteResult is Ok with no detail.
    return {};
}

}  // namespace tamsel::settings
