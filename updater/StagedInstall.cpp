#include "updater/StagedInstall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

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

InstallResult Blocked(const std::string& entry, std::string detail) {
    InstallResult result;
    result.blocked = true;
    result.entry = entry;
    result.detail = std::move(detail);
    return result;
}

InstallResult Succeeded() {
    InstallResult result;
    result.ok = true;
    return result;
}

// Every folder on the way to the entry must be a real folder or not exist yet; the target
// must be of the entry's kind (a file may replace a file or a link, never a folder).
InstallResult CheckTargets(const std::vector<ArchiveEntry>& entries, const fs::path& programDir) {
    for (const ArchiveEntry& entry : entries) {
        fs::path way = programDir;
        const fs::path relative(entry.name);
        for (auto part = relative.begin(); part != relative.end(); ++part) {
            way /= *part;
            const bool last = std::next(part) == relative.end();
            const Kind kind = KindOf(way);
            if (!last || entry.folder) {
                if (kind != Kind::Folder && kind != Kind::Missing) {
                    return Blocked(entry.name, way.string() + " is not a folder");
                }
            } else if (kind == Kind::Folder) {
                return Blocked(entry.name, way.string() + " is a folder");
            }
        }
    }
    return Succeeded();
}

class Journal {
  public:
    struct Move {
        fs::path from;
        fs::path to;
    };

    bool MakeFolder(const fs::path& folder) {
        if (KindOf(folder) == Kind::Folder) {
            return true;
        }
        if (::mkdir(folder.c_str(), 0755) != 0) {
            return false;
        }
        made_.push_back(folder);
        return true;
    }

    bool Rename(const fs::path& from, const fs::path& to) {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            return false;
        }
        moves_.push_back({from, to});
        return true;
    }

    // Reverses every move and removes every folder made, newest first.
    void Undo() {
        for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
            std::rename(move->to.c_str(), move->from.c_str());
        }
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
            ::rmdir(folder->c_str());
        }
        moves_.clear();
        made_.clear();
    }

  private:
    std::vector<Move> moves_;
    std::vector<fs::path> made_;
};

bool MakeFolders(Journal& journal, const fs::path& base, const fs::path& relative) {
    fs::path way = base;
    for (const fs::path& part : relative) {
        way /= part;
        if (!journal.MakeFolder(way)) {
            return false;
        }
    }
    return true;
}

}  // namespace

InstallResult MoveIntoPlace(const std::vector<ArchiveEntry>& entries, const fs::path& staged,
                            const fs::path& programDir, const fs::path& aside) {
    if (InstallResult check = CheckTargets(entries, programDir); !check.ok) {
        return check;
    }
    Journal journal;
    const auto fail = [&journal](const ArchiveEntry& entry) {
        InstallResult result;
        result.entry = entry.name;
        result.detail = std::strerror(errno);
        journal.Undo();
        return result;
    };
    for (const ArchiveEntry& entry : entries) {
        const fs::path relative(entry.name);
        if (entry.folder) {
            if (!MakeFolders(journal, programDir, relative)) {
                return fail(entry);
            }
            continue;
        }
        const fs::path target = programDir / relative;
        if (!MakeFolders(journal, programDir, relative.parent_path())) {
            return fail(entry);
        }
        if (KindOf(target) != Kind::Missing) {
            // The replaced file goes aside (same file system), to come back on a failure.
            if (!MakeFolders(journal, aside, relative.parent_path()) ||
                !journal.Rename(target, aside / relative)) {
                return fail(entry);
            }
        }
        if (!journal.Rename(staged / relative, target)) {
            return fail(entry);
        }
    }
    return Succeeded();
}

}  // namespace tamsel::updater
