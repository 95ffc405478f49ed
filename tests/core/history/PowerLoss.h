#pragma once
// What a power loss leaves of a folder, for tests of durability. The commit-order tests check
// the order of writes and syncs against the rules; this model turns that order into the files
// themselves. It is the least a machine's crash may keep: a file's bytes as they were at its
// last sync (fdatasync or fsync of the file), the folder's names as they were at its last
// sync (of the folder), and nothing written since. A file whose name survives but whose
// bytes were never synced comes back empty. (What a crash of the process keeps, everything
// written, the kill tests cover.)
//
// Used as the file layer's FileFaults seam: it lets every change through, follows every sync
// of the folder and of the files in it, and keeps the state a power loss would have left
// just before each change or sync.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/history/recordfile/FileAccess.h"
#include "support/TempDir.h"

namespace tamsel::history::testing {

// File name -> bytes.
using FolderState = std::map<std::string, std::string>;

class PowerLossModel final : public FileFaults {
  public:
    // Everything in `dir` now counts as durable.
    explicit PowerLossModel(std::filesystem::path dir) : dir_(std::move(dir)) {
        for (const auto& [name, inode] : Names()) {
            synced_[inode] = test::TempDir::ReadFile(dir_ / name);
            durable_[name] = {inode, synced_[inode], true};
        }
    }

    std::int64_t BeforeChange(const FileChange& change) override {
        std::lock_guard lock(mutex_);
        states.push_back(DurableLocked());
        struct stat st {};
        switch (change.kind) {
            case FileChange::Kind::Sync:
                if (change.fd >= 0 && ::fstat(change.fd, &st) == 0) {
                    // The file's bytes, under every name that durably holds this very file.
                    synced_[st.st_ino] = ReadAll(change.fd, st.st_size);
                    for (auto& [name, entry] : durable_) {
                        if (entry.attached && entry.inode == st.st_ino) {
                            entry.bytes = synced_[st.st_ino];
                        }
                    }
                } else if (std::error_code e;
                           change.fd < 0 && std::filesystem::equivalent(change.path, dir_, e)) {
                    durable_.clear();
                    for (const auto& [name, inode] : Names()) {
                        const auto it = synced_.find(inode);
                        durable_[name] = {inode, it == synced_.end() ? std::string() : it->second,
                                          true};
                    }
                }
                break;
            case FileChange::Kind::Rename:
                Unlinking(change.target);
                break;
            case FileChange::Kind::Remove:
                Unlinking(change.path);
                break;
            default:
                break;
        }
        return change.size;
    }
    void Torn(const FileChange&) override {}

    // The folder as a power loss now would leave it.
    FolderState Durable() {
        std::lock_guard lock(mutex_);
        return DurableLocked();
    }

    // The folder as a power loss would have left it just before each change and sync seen.
    std::vector<FolderState> states;

  private:
    struct Entry {
        ino_t inode = 0;
        std::string bytes;
        // Still the file the name durably holds: its syncs reach it. A file that loses its
        // name (replaced by a rename, removed) keeps, under the durable name, the bytes it had.
        bool attached = true;
    };

    // The file at `path` is about to lose its name: its number may be given to a new file,
    // which must not inherit its bytes.
    void Unlinking(const std::filesystem::path& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return;
        }
        synced_.erase(st.st_ino);
        for (auto& [name, entry] : durable_) {
            if (entry.inode == st.st_ino) {
                entry.attached = false;
            }
        }
    }
    std::map<std::string, ino_t> Names() const {
        std::map<std::string, ino_t> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            if (entry.is_regular_file()) {
                struct stat st {};
                if (::stat(entry.path().c_str(), &st) == 0) {
                    names[entry.path().filename().string()] = st.st_ino;
                }
            }
        }
        return names;
    }
    static std::string ReadAll(int fd, off_t size) {
        std::string out(std::size_t(size), '\0');
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
            if (n <= 0) {
                break;
            }
            done += std::size_t(n);
        }
        out.resize(done);
        return out;
    }
    FolderState DurableLocked() const {
        FolderState state;
        for (const auto& [name, entry] : durable_) {
            state[name] = entry.bytes;
        }
        return state;
    }

    std::mutex mutex_;
    std::filesystem::path dir_;
    std::map<std::string, Entry> durable_;  // the folder's names at its last sync
    std::map<ino_t, std::string> synced_;   // each live file's bytes at its last sync
};

// Puts `state` into the empty folder `dir`.
inline void Materialise(const FolderState& state, const std::filesystem::path& dir) {
    for (const auto& [name, bytes] : state) {
        test::TempDir::WriteFile(dir / name, bytes);
    }
}

}  // namespace tamsel::history::testing
