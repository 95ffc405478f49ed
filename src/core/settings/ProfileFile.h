#pragma once
// Profile strings (INI files) on a file path, by the rules of ProfileText.h.
//
// Reading never changes the file. Writing reads the whole file, changes the one line and puts
// the new text in place atomically: it is written to a temporary file in the same directory,
// flushed to disk and renamed over the old one, so that a crash leaves either the old file or
// the new one, never a part. A missing file is created. A file that exists but cannot be read
// is left alone, so that a write never wipes out what it could not see.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/ProfileText.h"
#include "core/text/GbkText.h"

namespace tamsel::settings {

enum class ProfileStatus {
    Ok,           // read: the key was found; write: the file holds the new value
    NotFound,     // read: the file, section or key is missing, and the default was given
    ReadFailed,   // the file exists but could not be read (nothing was written)
    WriteFailed,  // the new text could not be put in place; the old file is unchanged
    BadEntry,     // write: the section, key or value would break the file's lines
};

struct ProfileReadResult {
    text::Text value;  // the value, or the default (without its trailing blanks)
    ProfileStatus status = ProfileStatus::NotFound;
    bool found() const { return status == ProfileStatus::Ok; }
};

struct ProfileWriteResult {
    ProfileStatus status = ProfileStatus::Ok;
    std::string detail;  // what failed, for the developer (system error text or the bad entry)
    bool ok() const { return status == ProfileStatus::Ok; }
};

ProfileReadResult ReadProfileString(const std::filesystem::path& path, std::string_view section,
                                    std::string_view key, std::string_view defaultValue);

ProfileWriteResult WriteProfileString(const std::filesystem::path& path, std::string_view section,
                                      std::string_view key, std::string_view value);

// Writes several keys of one section, in order, with one replacement of the file: either all
// of them reach the file or none does. Nothing is written when any entry is bad.
using ProfileEntry = std::pair<text::Text, text::Text>;  // key, value
ProfileWriteResult WriteProfileStrings(const std::filesystem::path& path, std::string_view section,
                                       const std::vector<ProfileEntry>& entries);

}  // namespace tamsel::settings
