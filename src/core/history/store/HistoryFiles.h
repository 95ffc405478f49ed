#pragma once
// Writing the history files from their empty images, and copies of them.

#include <filesystem>
#include <string_view>

#include "core/history/recordfile/RecordFileError.h"

namespace tamsel::history {

// Creates `target` holding `bytes` unless it exists; an existing file is never touched.
Status CreateIfMissing(const std::filesystem::path& target, std::string_view bytes);

// Keeps `target` as <target>.bak (replacing an older backup), then puts `bytes` in its
// place. Each step is a rename, so the target is never missing or half-written.
Status ReplaceKeepingBackup(const std::filesystem::path& target, std::string_view bytes);

// Puts a durable copy of `from` at `to` (replacing it, as platform::ReplaceFileAtomically
// does); fails and leaves `to` as it was when `from` cannot be read whole.
Status CopyDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tamsel::history
