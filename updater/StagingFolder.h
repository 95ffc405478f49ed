#pragma once
// The updater's staging folder in the program directory, ".tamsel-update-XXXXXX": the
// download, the unpacked files ("files/"), the files they replace ("replaced/") and, while the
// move into place runs, the list of moves ("moves", MoveList.h). Its owner holds a lock on it
// for its whole life, so that the start of the program or of another updater, which finishes
// or undoes what a killed updater left, never touches a staging folder in use; the system
// drops the lock of a killed process. A folder that is done is first renamed to
// "<name>-removing", so that a crash during the removal of its contents leaves nothing that
// could pass for unfinished work.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::updater {

// Called before each change on disk that a crash could interrupt (a file or folder made,
// renamed or removed); tests end the process there to stand for a crash at that moment.
using ChangeHook = std::function<void()>;

class StagingFolder {
  public:
    // A fresh staging folder in `programDir` with empty "files/" and "replaced/", locked; none
    // (and `error` set, with the system's words) when it cannot be made.
    static std::optional<StagingFolder> Create(const std::filesystem::path& programDir,
                                               std::string& error);
    // The staging folder `folder` left behind by an updater that no longer runs, locked; none
    // when another process holds it or it is not a real folder.
    static std::optional<StagingFolder> Claim(const std::filesystem::path& folder);

    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    // Removes the folder unless Keep() was called.
    ~StagingFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Files() const { return path_ / "files"; }
    std::filesystem::path Replaced() const { return path_ / "replaced"; }
    std::filesystem::path Moves() const { return path_ / "moves"; }
    std::filesystem::path UndoMark() const { return path_ / "undo"; }
    // Whether the folder was already renamed for removal.
    bool Removing() const;

    // Renames the folder for removal (synced), then removes it with everything in it. True
    // when nothing of it is left.
    bool Remove(const ChangeHook& beforeChange = {});
    // Leaves the folder where it is for the next start, which finishes what it holds.
    void Keep() { kept_ = true; }

  private:
    StagingFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
    bool kept_ = false;
    bool removed_ = false;
};

// Whether `name` (a file name in the program directory) is one of the updater's own.
bool IsStagingName(std::string_view name);

// Syncs a folder's list of names to disk; false when it cannot be opened or synced.
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace tamsel::updater
