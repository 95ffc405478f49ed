#include "updater/StagedInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "core/platform/AtomicFile.h"
#include "updater/MoveList.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;

enum class Kind { Missing, Folder, File, Other };

// What is at `path`, not following a symbolic link.
Kind KindOf(const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    }
    if (S_ISDIR(info.st_mode)) {
        return Kind::Folder;
    }
    if (S_ISREG(info.st_mode)) {
        return Kind::File;
    }
    return Kind::Other;  // a link, a device, ...
}

InstallResult Blocked(const ArchiveEntry& entry, const fs::path& way, std::string reason) {
    InstallResult result;
    result.blocked = true;
    result.entry = entry.name;
    result.target = way.string();
    result.reason = std::move(reason);
    return result;
}

// Every folder on the way to the entry must be a real folder or not exist yet; the target
// must be of the entry's kind (a file may replace a file or a link, never a folder).
std::optional<InstallResult> CheckTargets(const std::vector<ArchiveEntry>& entries,
                                          const fs::path& programDir) {
    for (const ArchiveEntry& entry : entries) {
        fs::path way = programDir;
        const fs::path relative(entry.name);
        for (auto part = relative.begin(); part != relative.end(); ++part) {
            way /= *part;
            const bool last = std::next(part) == relative.end();
            const Kind kind = KindOf(way);
            if (!last || entry.folder) {
                if (kind != Kind::Folder && kind != Kind::Missing) {
                    return Blocked(entry, way, "不是文件夹");
                }
            } else if (kind == Kind::Folder) {
                return Blocked(entry, way, "是文件夹");
            }
        }
    }
    return std::nullopt;
}

// The folders of the program directory that the entries need and that do not exist yet,
// parents first.
std::vector<std::string> FoldersToMake(const std::vector<ArchiveEntry>& entries,
                                       const fs::path& programDir) {
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const ArchiveEntry& entry : entries) {
        const std::string& name = entry.name;
        for (std::size_t end = name.find('/');; end = name.find('/', end + 1)) {
            const bool whole = end == std::string::npos;
            if (whole && !entry.folder) {
                break;
            }
            std::string folder = name.substr(0, end);
            if (!seen.contains(folder) && KindOf(programDir / folder) == Kind::Missing) {
                seen.insert(folder);
                folders.push_back(std::move(folder));
            }
            if (whole) {
                break;
            }
        }
    }
    return folders;
}

// Renames without replacing what is at `to`; where the file system cannot refuse that
// itself, the caller has looked that `to` is free.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The steps of the install, forwards and back, each looking first where things are.
class Mover {
  public:
    Mover(const StagingFolder& staging, const fs::path& programDir, const ChangeHook& hook)
        : staging_(staging), programDir_(programDir), hook_(hook) {}

    bool Forward(const MoveList& list) {
        for (const std::string& folder : list.folders) {
            const fs::path target = programDir_ / folder;
            const Kind kind = KindOf(target);
            if (kind == Kind::Folder) {
                continue;
            }
            if (kind != Kind::Missing) {
                errno = ENOTDIR;
                return Fail(folder);
            }
            if (!MakeFolder(target)) {
                return Fail(folder);
            }
        }
        for (const std::string& file : list.files) {
            const fs::path staged = staging_.Files() / file;
            const fs::path target = programDir_ / file;
            const fs::path aside = staging_.Replaced() / file;
            if (KindOf(staged) == Kind::Missing) {
                if (KindOf(target) == Kind::Missing) {
                    errno = ENOENT;  // the new file is neither staged nor in place
                    return Fail(file);
                }
                continue;  // in place already
            }
            if (KindOf(target) != Kind::Missing) {
                if (KindOf(aside) != Kind::Missing) {
                    errno = EEXIST;
                    return Fail(file);
                }
                if (!MakeFolders(staging_.Replaced(), fs::path(file).parent_path()) ||
                    !Rename(target, aside)) {
                    return Fail(file);
                }
            }
            if (!Rename(staged, target)) {
                return Fail(file);
            }
        }
        return true;
    }

    // Goes back as far as it can; false when something could not go back.
    bool Back(const MoveList& list) {
        bool ok = true;
        for (auto file = list.files.rbegin(); file != list.files.rend(); ++file) {
            const fs::path staged = staging_.Files() / *file;
            const fs::path target = programDir_ / *file;
            const fs::path aside = staging_.Replaced() / *file;
            if (KindOf(staged) == Kind::Missing && KindOf(target) != Kind::Missing) {
                if (!MakeFolders(staging_.Files(), fs::path(*file).parent_path()) ||
                    !Rename(target, staged)) {
                    ok = Fail(*file);
                    continue;
                }
            }
            if (KindOf(aside) != Kind::Missing) {
                if (KindOf(target) != Kind::Missing) {
                    errno = EEXIST;
                    ok = Fail(*file);
                } else if (!Rename(aside, target)) {
                    ok = Fail(*file);
                }
            }
        }
        for (auto folder = list.folders.rbegin(); folder != list.folders.rend(); ++folder) {
            const fs::path target = programDir_ / *folder;
            if (KindOf(target) == Kind::Folder) {
                Before();
                // A folder that something else has filled in the meantime stays.
                if (::rmdir(target.c_str()) == 0) {
                    touched_.insert(target.parent_path());
                }
            }
        }
        return ok;
    }

    // Syncs every folder whose names changed, so that the moves are on disk before the
    // staging folder (and with it the list) goes.
    void SyncTouched() {
        for (const fs::path& folder : touched_) {
            SyncFolder(folder);
        }
    }

    std::string failedEntry;
    int error = 0;

  private:
    void Before() {
        if (hook_) {
            hook_();
        }
    }

    bool MakeFolder(const fs::path& folder) {
        Before();
        if (::mkdir(folder.c_str(), 0755) != 0) {
            return false;
        }
        touched_.insert(folder.parent_path());
        return true;
    }

    bool MakeFolders(const fs::path& base, const fs::path& relative) {
        fs::path way = base;
        for (const fs::path& part : relative) {
            way /= part;
            if (KindOf(way) != Kind::Folder && !MakeFolder(way)) {
                return false;
            }
        }
        return true;
    }

    bool Rename(const fs::path& from, const fs::path& to) {
        Before();
        if (!RenameNoReplace(from, to)) {
            return false;
        }
        touched_.insert(from.parent_path());
        touched_.insert(to.parent_path());
        return true;
    }

    bool Fail(const std::string& entry) {
        if (failedEntry.empty()) {
            failedEntry = entry;
            error = errno;
        }
        return false;
    }

    const StagingFolder& staging_;
    const fs::path& programDir_;
    const ChangeHook& hook_;
    std::set<fs::path> touched_;
};

// Marks the staging folder so that whoever finds it undoes the install (synced).
void MarkUndo(const StagingFolder& staging, const ChangeHook& hook) {
    if (hook) {
        hook();
    }
    const int fd = ::open(staging.UndoMark().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    SyncFolder(staging.path());
}

// Syncs the folders of everything staged; the files were synced as they were written.
void SyncStaged(const StagingFolder& staging, const fs::path& programDir) {
    std::error_code code;
    for (auto it = fs::recursive_directory_iterator(staging.Files(), code);
         !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        if (it->is_directory(code) && !it->is_symlink(code)) {
            SyncFolder(it->path());
        }
    }
    SyncFolder(staging.Files());
    SyncFolder(staging.Replaced());
    SyncFolder(staging.path());
    SyncFolder(programDir);
}

// Files in "replaced/" of a staging folder without a list (older updaters kept none) go back
// where their place is free, so that no file is lost with the folder.
void PutBackReplaced(const StagingFolder& staging, const fs::path& programDir,
                     const ChangeHook& hook) {
    std::vector<fs::path> files;
    std::error_code code;
    for (auto it = fs::recursive_directory_iterator(staging.Replaced(), code);
         !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
        if (KindOf(it->path()) != Kind::Folder) {
            files.push_back(fs::relative(it->path(), staging.Replaced(), code));
        }
    }
    for (const fs::path& file : files) {
        fs::path way = programDir;
        bool free = true;
        for (const fs::path& part : file.parent_path()) {
            way /= part;
            const Kind kind = KindOf(way);
            if (kind == Kind::Missing) {
                if (hook) {
                    hook();
                }
                ::mkdir(way.c_str(), 0755);
            } else if (kind != Kind::Folder) {
                free = false;
                break;
            }
        }
        if (free && KindOf(programDir / file) == Kind::Missing) {
            if (hook) {
                hook();
            }
            RenameNoReplace(staging.Replaced() / file, programDir / file);
        }
    }
    SyncFolder(programDir);
}

}  // namespace

InstallResult MoveIntoPlace(const std::vector<ArchiveEntry>& entries, const StagingFolder& staging,
                            const fs::path& programDir, const ChangeHook& beforeChange) {
    if (std::optional<InstallResult> blocked = CheckTargets(entries, programDir)) {
        return *blocked;
    }
    MoveList list;
    list.folders = FoldersToMake(entries, programDir);
    for (const ArchiveEntry& entry : entries) {
        if (!entry.folder) {
            list.files.push_back(entry.name);
        }
    }
    SyncStaged(staging, programDir);
    if (beforeChange) {
        beforeChange();
    }
    const platform::FileReplaceResult written = platform::ReplaceFileAtomically(
        staging.Moves(), MoveListText(list), {.mode = fs::perms(0600), .followLinks = false});
    if (!written.ok()) {
        InstallResult result;
        result.target = staging.Moves().string();
        result.reason = "无法写入安装清单";
        result.detail = written.detail;
        return result;
    }

    Mover mover(staging, programDir, beforeChange);
    if (mover.Forward(list)) {
        mover.SyncTouched();
        InstallResult result;
        result.ok = true;
        return result;
    }
    InstallResult result;
    result.entry = mover.failedEntry;
    result.target = (programDir / mover.failedEntry).string();
    result.reason = "无法放入程序目录";
    result.detail = std::strerror(mover.error);
    // From the mark on, a crash during the undo is undone further by the next start.
    MarkUndo(staging, beforeChange);
    result.restored = mover.Back(list);
    mover.SyncTouched();
    return result;
}

Resumed FinishOrUndo(const StagingFolder& staging, const fs::path& programDir,
                     const ChangeHook& beforeChange) {
    std::ifstream in(staging.Moves(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<MoveList> list = ParseMoveList(text);
    if (!list) {
        PutBackReplaced(staging, programDir, beforeChange);
        return Resumed::NoList;
    }
    Mover mover(staging, programDir, beforeChange);
    if (KindOf(staging.UndoMark()) == Kind::Missing) {
        if (mover.Forward(*list)) {
            mover.SyncTouched();
            return Resumed::Finished;
        }
        MarkUndo(staging, beforeChange);
    }
    const bool back = mover.Back(*list);
    mover.SyncTouched();
    return back ? Resumed::Undone : Resumed::Failed;
}

}  // namespace tamsel::updater
