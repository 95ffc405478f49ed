#pragma once
// The registry hive file of one user (see HiveContents.h for its form).
//
// Nothing is kept between calls: every read parses the file as it is now, and every change
// reads it, changes it and puts the new text in place. Changes are safe against crashes and
// against other writers:
// - the new text goes to a temporary file in the same directory, which is flushed to disk and
//   renamed over the hive, so a crash leaves the old hive or the new one, never a part, and a
//   reader never sees a half-written file (reads therefore take no lock);
// - a change holds an exclusive lock on "<hive>.lock" beside the hive from its read to its
//   rename, so two writers (threads or processes) take turns and no write is lost. The lock is
//   an open-file-description lock, released by the kernel when a writer dies.
// Reading never creates anything: the hive, its lock file and its directory appear with the
// first change.
//
// Only a regular file (or a symbolic link to one) is taken for the hive: anything else at its
// path (a FIFO, a device, a directory) makes reads find nothing and changes fail, at once.
// A change to a hive that has lines the reader did not take (see HiveContents.h) first keeps
// the file as it was in "<hive>.bak" (registry.reg.bak), since the new text leaves them out;
// comment lines are kept in the hive itself.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/platform/HiveContents.h"

namespace tamsel::platform {

// What a change did to the contents.
enum class HiveChange {
    Refused,    // the change could not be made; nothing is written
    Unchanged,  // nothing to write
    Changed,    // the new contents are put in place
};

class RegistryHive {
  public:
    // How long a change waits for another writer before it fails.
    static constexpr std::chrono::milliseconds kLockWait{30'000};

    explicit RegistryHive(std::filesystem::path file);

    const std::filesystem::path& File() const { return file_; }
    // "<hive>.bak", the copy kept before a change drops lines that were not read.
    std::filesystem::path BackupFile() const;

    // The contents as the file holds them now; a missing file is an empty hive. Nothing when
    // the file cannot be read or is not a hive.
    std::optional<HiveContents> Read() const;

    // Applies `change` to the current contents under the lock and writes them back when it
    // says so. True when the change was made (and, if needed, written). A file that cannot be
    // read or is not a hive is left alone and the change fails. `change` may be called more
    // than once (first on an empty hive, when there is no file yet).
    bool Update(const std::function<HiveChange(HiveContents&)>& change) const;

  private:
    std::filesystem::path file_;
};

// Where the user's hive lives: "$XDG_CONFIG_HOME/tamsel/registry.reg", or
// "$HOME/.config/tamsel/registry.reg" when XDG_CONFIG_HOME is unset, empty or not absolute.
// Empty when neither gives an absolute directory. Either argument may be null.
std::filesystem::path UserHivePath(const char* xdgConfigHome, const char* home);

}  // namespace tamsel::platform
