// The journal of a change (version 3, see RecordFileJournal.h): the journal file opened or
// made, and each range's bytes before the change and the change's own, written and synced
// before any byte of the files changes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/RecordFileJournal.h"
#include "core/history/recordfile/SyncWorker.h"

namespace tamsel::history {

using format::PutInt64;
using namespace journal;

namespace {

// The journal is written in ranges of at most this many bytes (the format allows kPieceBytes):
// the buffers a range is worked out in stay small, and memory a commit asks for anew is
// memory the kernel has to hand out page by page.
constexpr std::int64_t kWrittenPieceBytes = kPieceBytes / 4;

}  // namespace

// The journal left idle by an earlier change, or a new one. Under the exclusive lock a journal
// found here is idle: the lock rolled back anything else.
Status Commit::OpenJournal() {
    // Once only: after this change the journal may be gone (a failed change removes it).
    if (files_.idle != nullptr && files_.idle->has_value()) {
        named_ = (*files_.idle)->named;
        journalIdentity_ = (*files_.idle)->identity;
        journal_.emplace(std::move((*files_.idle)->file));
        files_.idle->reset();
        return files_.keep != nullptr && journalIdentity_ == FileIdentity{} ? LearnIdentity()
                                                                            : Status{};
    }
    auto opened = File::Open(files_.journal, true, files_.faults);
    if (opened.ok()) {
        char mark[kIdleBytes];
        named_ = opened.value.ReadAt(mark, kIdleBytes, 0).ok() && IsIdleMark(mark) &&
                 std::string_view(mark + 8, 8) == kNamedDurably;
        journal_.emplace(std::move(opened.value));
        return LearnIdentity();
    }
    if (opened.status.error != Error::NotFound) {
        return opened.status;
    }
    auto created = File::Create(files_.journal, files_.faults);
    if (!created.ok()) {
        return created.status;
    }
    named_ = false;
    journal_.emplace(std::move(created.value));
    return LearnIdentity();
}

// The identity of the journal just opened, when the change is to leave it open for the
// store's next lock.
Status Commit::LearnIdentity() {
    if (files_.keep == nullptr) {
        return {};
    }
    auto stat = journal_->Stat();
    if (!stat.ok()) {
        return stat.status;
    }
    journalIdentity_ = stat.value.identity;
    return {};
}

Status Commit::WriteJournal() {
    if (auto s = OpenJournal(); !s.ok()) {
        return s;
    }
    File& journal = *journal_;
    const std::uint32_t salt = NewSalt();
    // The pieces: each file's ranges below its original length, then what it writes beyond.
    struct Piece {
        StoreFile file;
        std::int64_t offset;
        std::int64_t length;
        bool beyond;
    };
    std::vector<Piece> pieces;
    for (const StoreFile f : {StoreFile::Table, StoreFile::Blocks}) {
        const std::size_t i = Index(f);
        auto add = [&](std::int64_t b, std::int64_t e, bool beyond) {
            for (std::int64_t at = b; at < e; at += kWrittenPieceBytes) {
                pieces.push_back({f, at, std::min(kWrittenPieceBytes, e - at), beyond});
            }
        };
        for (const auto& [b, e] : preserved_[i]) {
            add(b, e, false);
        }
        if (original_[i] >= 0 && writtenEnd_[i] > original_[i]) {
            add(original_[i], writtenEnd_[i], true);
        }
    }
    std::string out(kHeaderBytes, '\0');
    std::memcpy(out.data(), kMagic3.data(), kMagic3.size());
    format::PutInt32(out.data() + 8, std::int32_t(salt));
    PutInt64(out.data() + kBeforeAt, original_[0]);
    PutInt64(out.data() + kBeforeAt + 8, original_[1]);
    PutInt64(out.data() + kAfterAt, after_[0]);
    PutInt64(out.data() + kAfterAt + 8, after_[1]);
    PutInt64(out.data() + kLongestAt, longest_[0]);
    PutInt64(out.data() + kLongestAt + 8, longest_[1]);
    PutInt64(out.data() + kCountAt, std::int64_t(pieces.size()));
    Checksum head(salt);
    head.Add(out.data(), kHeaderChecked);
    PutInt64(out.data() + kHeaderChecked, head.Value());

    std::int64_t written = 0;
    const bool full = files_.durability == Durability::Full;
    WritebackPacer pacer(full ? &journal : nullptr);
    auto put = [&](const char* bytes, std::int64_t size) -> Status {
        auto s = journal.WriteAt(bytes, size, written);
        pacer.Wrote(written, size);
        written += size;
        return s;
    };
    auto flush = [&]() -> Status {
        if (out.empty()) {
            return {};
        }
        auto s = put(out.data(), std::int64_t(out.size()));
        out.clear();
        return s;
    };
    std::array<FileMapping, 2> own;  // large ranges are read through the file's pages
    std::string read;                // a piece of the file, when read rather than viewed
    // The piece as the change leaves it, then the change's bytes; every byte is written before
    // it is read.
    std::int64_t longest = 0;
    for (const Piece& piece : pieces) {
        longest = std::max(longest, piece.length);
    }
    const auto change = std::make_unique_for_overwrite<char[]>(std::size_t(longest));
    std::string packedOld;
    std::string packedChange;
    for (const Piece& piece : pieces) {
        const std::size_t i = Index(piece.file);
        const auto n = std::size_t(piece.length);
        const char* old = nullptr;
        if (!piece.beyond) {
            FileMapping* given =
                piece.file == StoreFile::Table ? files_.tableView : files_.blockView;
            if (given != nullptr || piece.length >= kWrittenPieceBytes) {
                auto view = (given != nullptr ? *given : own[i])
                                .View(FileOf(piece.file), original_[i], piece.offset, piece.length);
                if (!view.ok()) {
                    return view.status;
                }
                old = view.value;
            } else {
                read.resize(n);
                if (auto s = FileOf(piece.file).ReadAt(read.data(), piece.length, piece.offset);
                    !s.ok()) {
                    return s;
                }
                old = read.data();
            }
        }
        // Most pieces are written whole (moved records, freed blocks): the bytes the change
        // leaves as they are are filled in only when there are some. A piece it leaves whole
        // as it was (what a cut takes off) has a change of zero bytes only.
        const std::int64_t changed = Overlay(piece.file, piece.offset, piece.length, change.get());
        bool changePacked = false;
        if (changed == 0) {
            changePacked = PackZeros(n, packedChange);
            if (!changePacked) {
                std::memset(change.get(), 0, n);
            }
        } else {
            if (changed < piece.length) {
                if (old != nullptr) {
                    std::memcpy(change.get(), old, n);
                } else {
                    std::memset(change.get(), 0, n);
                }
                Overlay(piece.file, piece.offset, piece.length, change.get());
            }
            if (old != nullptr) {
                XorInto(change.get(), old, n);
            }
            changePacked = PackZeroRuns(change.get(), n, packedChange);
        }
        const bool oldPacked = old != nullptr && PackZeroRuns(old, n, packedOld);
        const std::string_view oldBytes =
            old == nullptr ? std::string_view()
                           : (oldPacked ? std::string_view(packedOld) : std::string_view(old, n));
        const std::string_view changeBytes =
            changePacked ? std::string_view(packedChange) : std::string_view(change.get(), n);
        const std::size_t at = out.size();
        out.resize(at + std::size_t(kRangeHeaderBytes), '\0');
        format::PutInt32(out.data() + at, std::int32_t(piece.file));
        format::PutInt32(out.data() + at + 4, (oldPacked ? kOldPacked : 0) |
                                                  (changePacked ? kChangePacked : 0) |
                                                  (piece.beyond ? kBeyond : 0));
        PutInt64(out.data() + at + 8, piece.offset);
        PutInt64(out.data() + at + 16, piece.length);
        PutInt64(out.data() + at + 24, std::int64_t(oldBytes.size()));
        PutInt64(out.data() + at + 32, std::int64_t(changeBytes.size()));
        Checksum sum(salt);
        sum.Add(out.data() + at, std::size_t(kRangeHeaderBytes));
        for (const std::string_view part : {oldBytes, changeBytes}) {
            sum.Add(part.data(), part.size());
            if (std::int64_t(part.size()) >= kPieceBytes / 16) {
                // Large parts go to the journal as they are, not copied into `out`.
                if (auto s = flush(); !s.ok()) {
                    return s;
                }
                if (auto s = put(part.data(), std::int64_t(part.size())); !s.ok()) {
                    return s;
                }
            } else {
                out.append(part);
            }
        }
        char tail[kChecksumBytes];
        PutInt64(tail, sum.Value());
        out.append(tail, kChecksumBytes);
        if (std::int64_t(out.size()) >= kWrittenPieceBytes) {
            if (auto s = flush(); !s.ok()) {
                return s;
            }
        }
    }
    if (auto s = flush(); !s.ok()) {
        return s;
    }
    journalBytes_ = written;
    if (!full) {
        return {};
    }
    if (named_) {
        return journal.Sync();
    }
    // Both before any file changes; neither depends on the other.
    auto s = RunBoth(
        files_.syncs, [&] { return journal.Sync(); },
        [&] { return SyncDirectoryOf(files_.journal, files_.faults); });
    named_ = s.ok();
    return s;
}

}  // namespace tamsel::history
