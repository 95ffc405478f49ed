#pragma once
// Implementations of the file layer's fault seam for tests: stopping a process at a change,
// refusing every change from one on (a crash, as far as the files can tell, without losing
// the process), and recording the kinds of changes in order.

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/JournalCoding.h"

namespace tamsel::history::testing {

// Counts the writes, cuts and removals of files; at the one numbered `stopAt` (1-based)
// the process kills itself, just before it, or, with `tear`, after the first 512 bytes of a
// longer write.
class KillAtChange final : public FileFaults {
  public:
    KillAtChange(std::int64_t stopAt, bool tear) : stopAt_(stopAt), tear_(tear) {}

    std::int64_t BeforeChange(const FileChange& change) override {
        if (change.kind == FileChange::Kind::Sync) {
            return change.size;
        }
        std::lock_guard lock(mutex_);
        if (++seen_ != stopAt_) {
            log.push_back(change);
            return change.size;
        }
        if (tear_ && change.kind == FileChange::Kind::Write && change.size > 512) {
            return 512;
        }
        ::kill(::getpid(), SIGKILL);
        return -1;
    }
    void Torn(const FileChange&) override { ::kill(::getpid(), SIGKILL); }
    std::int64_t seen() const { return seen_; }
    std::vector<FileChange> log;  // the changes let through

  private:
    std::mutex mutex_;
    std::int64_t stopAt_;
    bool tear_;
    std::int64_t seen_ = 0;
};

// Counts every change and every sync; at the one numbered `stopAt` (1-based) the process
// kills itself, just before it, or, with `tear`, after the first 512 bytes of a longer write.
// So a crash can be put at each step of an operation, its syncs included.
class KillAtStep final : public FileFaults {
  public:
    KillAtStep(std::int64_t stopAt, bool tear) : stopAt_(stopAt), tear_(tear) {}

    std::int64_t BeforeChange(const FileChange& change) override {
        std::lock_guard lock(mutex_);
        if (++seen_ != stopAt_) {
            return change.size;
        }
        if (tear_ && change.kind == FileChange::Kind::Write && change.size > 512) {
            return 512;
        }
        ::kill(::getpid(), SIGKILL);
        return -1;
    }
    void Torn(const FileChange&) override { ::kill(::getpid(), SIGKILL); }

  private:
    std::mutex mutex_;
    std::int64_t stopAt_;
    bool tear_;
    std::int64_t seen_ = 0;
};

// Refuses every change and sync from the one numbered `from` (1-based, syncs not counted)
// on: the files keep what the changes before it made, and the journal stays behind.
class RefuseFrom final : public FileFaults {
  public:
    explicit RefuseFrom(std::int64_t from) : from_(from) {}
    std::int64_t BeforeChange(const FileChange& change) override {
        std::lock_guard lock(mutex_);
        if (change.kind != FileChange::Kind::Sync) {
            ++seen_;
        }
        return seen_ >= from_ ? -1 : change.size;
    }
    void Torn(const FileChange&) override {}

  private:
    std::mutex mutex_;
    std::int64_t from_;
    std::int64_t seen_ = 0;
};

// Refuses every change of one kind to the file named `name` (a file name, without its folder),
// as a full disk or a file another program holds would: the change fails, the file stays as
// it was. Lets everything else through.
class RefuseOnFile final : public FileFaults {
  public:
    RefuseOnFile(std::string name, FileChange::Kind kind) : name_(std::move(name)), kind_(kind) {}
    std::int64_t BeforeChange(const FileChange& change) override {
        return change.kind == kind_ && change.path.filename() == name_ ? -1 : change.size;
    }
    void Torn(const FileChange&) override {}

  private:
    std::string name_;
    FileChange::Kind kind_;
};

// Refuses the commit of every change: the write of the journal's idle mark (its first bytes,
// after the journal was written). With `keepJournal` also every removal of the journal, so the
// rollback that follows leaves it behind, as a crash after the rollback's writes would.
class RefuseIdleMark final : public FileFaults {
  public:
    explicit RefuseIdleMark(bool keepJournal = false) : keepJournal_(keepJournal) {}
    std::int64_t BeforeChange(const FileChange& change) override {
        const bool journal = change.path.filename() == "Date.edb-journal";
        const bool mark = change.kind == FileChange::Kind::Write && change.offset == 0 &&
                          change.size == journal::kIdleBytes;
        const bool removal = keepJournal_ && change.kind == FileChange::Kind::Remove;
        return journal && (mark || removal) ? -1 : change.size;
    }
    void Torn(const FileChange&) override {}

  private:
    bool keepJournal_;
};

// Writes down each change as one letter: W write, T cut, R removal, S sync, N rename; and in
// `files`, beside each, the name of the file it changes ("" for a removal or a directory's sync).
class RecordChanges final : public FileFaults {
  public:
    std::int64_t BeforeChange(const FileChange& change) override {
        static constexpr char kLetters[] = {'W', 'T', 'R', 'S', 'N'};
        std::lock_guard lock(mutex_);
        kinds += kLetters[int(change.kind)];
        std::string name;
        if (change.fd >= 0) {
            char target[4096];
            const auto link = "/proc/self/fd/" + std::to_string(change.fd);
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            name =
                n > 0
                    ? std::filesystem::path(std::string(target, std::size_t(n))).filename().string()
                    : "?";
        }
        files.push_back(std::move(name));
        return change.size;
    }
    void Torn(const FileChange&) override {}
    void Clear() {
        kinds.clear();
        files.clear();
    }
    std::mutex mutex_;
    std::string kinds;
    std::vector<std::string> files;
};

}  // namespace tamsel::history::testing
