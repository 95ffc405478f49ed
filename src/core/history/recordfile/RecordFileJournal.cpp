// A change of the two files: its plan, its journal (version 3, see the header), its writes and
// its commit. Rolling a journal back is in JournalRecovery.cpp.
#include "core/history/recordfile/RecordFileJournal.h"

#include <algorithm>
#include <cstring>

#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/SyncWorker.h"

namespace tamsel::history {
namespace {

using format::PutInt64;
using journal::Checksum;
using journal::NewSalt;
using journal::PackZeroRuns;
using namespace journal;

// [begin, end) pieces clipped to [0, limit), sorted and merged.
std::vector<std::pair<std::int64_t, std::int64_t>> Merged(
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges, std::int64_t limit) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (auto& [b, e] : ranges) {
        b = std::max<std::int64_t>(b, 0);
        e = std::min(e, limit);
    }
    std::erase_if(ranges, [](const auto& r) { return r.first >= r.second; });
    std::sort(ranges.begin(), ranges.end());
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().second) {
            out.back().second = std::max(out.back().second, r.second);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

std::filesystem::path JournalPathOf(const std::filesystem::path& table) {
    auto path = table;
    path += "-journal";
    return path;
}

Commit::Commit(const StoreFiles& files) : files_(files) {}

File& Commit::FileOf(StoreFile file) const {
    return file == StoreFile::Table ? *files_.table : *files_.blocks;
}

void Commit::Write(StoreFile file, std::int64_t offset, std::string bytes) {
    if (!bytes.empty()) {
        writes_.push_back({file, offset, std::move(bytes), writes_.size()});
    }
}

void Commit::Rewrite(StoreFile file, std::int64_t offset, std::int64_t length, std::int64_t piece,
                     RangeProducer produce) {
    if (length > 0) {
        produced_.push_back({file, offset, length, std::clamp<std::int64_t>(piece, 1, kPieceBytes),
                             std::move(produce)});
    }
}

void Commit::Truncate(StoreFile file, std::int64_t length) {
    touched_[Index(file)] = true;
    cut_[Index(file)] = length;
}

// Merges overlapping writes (the later one's bytes win), so that each byte is written once
// (rule 2), and works out every length the journal records.
Status Commit::Plan() {
    std::stable_sort(writes_.begin(), writes_.end(), [](const Pending& a, const Pending& b) {
        return std::pair(a.file, a.offset) < std::pair(b.file, b.offset);
    });
    std::vector<Pending> merged;
    for (std::size_t i = 0; i < writes_.size();) {
        std::size_t j = i + 1;
        std::int64_t end = writes_[i].offset + std::int64_t(writes_[i].bytes.size());
        for (; j < writes_.size() && writes_[j].file == writes_[i].file && writes_[j].offset < end;
             ++j) {
            end = std::max(end, writes_[j].offset + std::int64_t(writes_[j].bytes.size()));
        }
        if (j == i + 1) {
            merged.push_back(std::move(writes_[i]));
        } else {
            // Laid over each other in the order they were asked for.
            std::sort(writes_.begin() + std::ptrdiff_t(i), writes_.begin() + std::ptrdiff_t(j),
                      [](const Pending& a, const Pending& b) { return a.order < b.order; });
            Pending group{writes_[i].file, end, std::string(), writes_[i].order};
            for (std::size_t k = i; k < j; ++k) {
                group.offset = std::min(group.offset, writes_[k].offset);
            }
            group.bytes.assign(std::size_t(end - group.offset), '\0');
            for (std::size_t k = i; k < j; ++k) {
                group.bytes.replace(std::size_t(writes_[k].offset - group.offset),
                                    writes_[k].bytes.size(), writes_[k].bytes);
            }
            merged.push_back(std::move(group));
        }
        i = j;
    }
    writes_ = std::move(merged);

    for (const StoreFile f : {StoreFile::Table, StoreFile::Blocks}) {
        const std::size_t i = Index(f);
        if (f == StoreFile::Blocks && files_.blocks == nullptr) {
            original_[i] = after_[i] = longest_[i] = -1;
            continue;
        }
        const std::int64_t known = f == StoreFile::Table ? files_.tableSize : files_.blockSize;
        auto size = known >= 0 ? Result<std::int64_t>(known) : FileOf(f).Size();
        if (!size.ok()) {
            return size.status;
        }
        original_[i] = size.value;
        std::int64_t end = 0;
        auto written = [&](std::int64_t b, std::int64_t e) {
            preserved_[i].emplace_back(b, e);
            end = std::max(end, e);
            touched_[i] = true;
        };
        for (const auto& w : writes_) {
            if (w.file == f) {
                written(w.offset, w.offset + std::int64_t(w.bytes.size()));
            }
        }
        for (const auto& p : produced_) {
            if (p.file != f) {
                continue;
            }
            for (const auto& w : writes_) {
                if (w.file == f && w.offset < p.offset + p.length &&
                    p.offset < w.offset + std::int64_t(w.bytes.size())) {
                    return Fail(Error::Io, "a rewritten range overlaps another write");
                }
            }
            written(p.offset, p.offset + p.length);
        }
        if (cut_[i] >= 0) {
            preserved_[i].emplace_back(cut_[i], original_[i]);
        }
        preserved_[i] = Merged(std::move(preserved_[i]), original_[i]);
        writtenEnd_[i] = end;
        longest_[i] = std::max({original_[i], end, cut_[i]});
        after_[i] = cut_[i] >= 0 ? cut_[i] : std::max(original_[i], end);
    }
    return {};
}

std::int64_t Commit::Overlay(StoreFile file, std::int64_t offset, std::int64_t n, char* out) const {
    const std::int64_t end = offset + n;
    std::int64_t written = 0;
    // writes_ is in order of file and offset, without overlaps.
    auto it = std::lower_bound(writes_.begin(), writes_.end(), std::pair(file, offset),
                               [](const Pending& w, const std::pair<StoreFile, std::int64_t>& at) {
                                   return std::pair(w.file,
                                                    w.offset + std::int64_t(w.bytes.size())) <= at;
                               });
    for (; it != writes_.end() && it->file == file && it->offset < end; ++it) {
        const std::int64_t b = std::max(offset, it->offset);
        const std::int64_t e = std::min(end, it->offset + std::int64_t(it->bytes.size()));
        if (b < e) {
            std::memcpy(out + (b - offset), it->bytes.data() + (b - it->offset),
                        std::size_t(e - b));
            written += e - b;
        }
    }
    for (const auto& p : produced_) {
        const std::int64_t b = std::max(offset, p.offset);
        const std::int64_t e = std::min(end, p.offset + p.length);
        if (p.file == file && b < e) {
            p.produce(b, e - b, out + (b - offset));
            written += e - b;
        }
    }
    return written;
}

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
            for (std::int64_t at = b; at < e; at += kPieceBytes) {
                pieces.push_back({f, at, std::min(kPieceBytes, e - at), beyond});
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
    auto flush = [&]() -> Status {
        if (out.empty()) {
            return {};
        }
        auto s = journal.WriteAt(out.data(), std::int64_t(out.size()), written);
        written += std::int64_t(out.size());
        out.clear();
        return s;
    };
    std::array<FileMapping, 2> own;  // large ranges are read through the file's pages
    std::string read;                // a piece of the file, when read rather than viewed
    std::string change;              // the piece as the change leaves it, then the change's bytes
    std::string packedOld;
    std::string packedChange;
    for (const Piece& piece : pieces) {
        const std::size_t i = Index(piece.file);
        const auto n = std::size_t(piece.length);
        const char* old = nullptr;
        if (!piece.beyond) {
            FileMapping* given =
                piece.file == StoreFile::Table ? files_.tableView : files_.blockView;
            if (given != nullptr || piece.length >= kPieceBytes) {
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
        // leaves as they are are filled in only when there are some.
        change.resize(n);
        if (Overlay(piece.file, piece.offset, piece.length, change.data()) < piece.length) {
            if (old != nullptr) {
                std::memcpy(change.data(), old, n);
            } else {
                std::memset(change.data(), 0, n);
            }
            Overlay(piece.file, piece.offset, piece.length, change.data());
        }
        if (old != nullptr) {
            XorInto(change.data(), old, n);
        }
        const bool oldPacked = old != nullptr && PackZeroRuns(old, n, packedOld);
        const bool changePacked = PackZeroRuns(change.data(), n, packedChange);
        const std::string_view oldBytes =
            old == nullptr ? std::string_view()
                           : (oldPacked ? std::string_view(packedOld) : std::string_view(old, n));
        const std::string_view changeBytes =
            changePacked ? std::string_view(packedChange) : std::string_view(change);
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
                if (auto s = journal.WriteAt(part.data(), std::int64_t(part.size()), written);
                    !s.ok()) {
                    return s;
                }
                written += std::int64_t(part.size());
            } else {
                out.append(part);
            }
        }
        char tail[kChecksumBytes];
        PutInt64(tail, sum.Value());
        out.append(tail, kChecksumBytes);
        if (std::int64_t(out.size()) >= kPieceBytes) {
            if (auto s = flush(); !s.ok()) {
                return s;
            }
        }
    }
    if (auto s = flush(); !s.ok()) {
        return s;
    }
    journalBytes_ = written;
    if (files_.durability != Durability::Full) {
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

Status Commit::ApplyWrites() {
    for (const auto& w : writes_) {
        if (auto s = FileOf(w.file).WriteAt(w.bytes.data(), std::int64_t(w.bytes.size()), w.offset);
            !s.ok()) {
            return s;
        }
    }
    std::string piece;
    for (const auto& p : produced_) {
        for (std::int64_t at = p.offset; at < p.offset + p.length; at += p.piece) {
            const std::int64_t n = std::min(p.piece, p.offset + p.length - at);
            piece.resize(std::size_t(n));
            p.produce(at, n, piece.data());
            if (auto s = FileOf(p.file).WriteAt(piece.data(), n, at); !s.ok()) {
                return s;
            }
        }
    }
    return {};
}

Status Commit::Run() {
    if (writes_.empty() && produced_.empty() && cut_[0] < 0 && cut_[1] < 0) {
        return {};  // nothing changes
    }
    if (auto s = Plan(); !s.ok()) {
        return s;
    }
    if (auto s = WriteJournal(); !s.ok()) {
        // The files are untouched; a journal written in part must not be taken for one.
        journal_.reset();
        (void)RemoveFile(files_.journal, files_.faults);
        return s;
    }
    if (auto s = ApplyWrites(); !s.ok()) {
        return Abandon(std::move(s));
    }
    return Finish();
}

Status Commit::Finish() {
    const bool full = files_.durability == Durability::Full;
    // Each file: its cut, then (with Full) its sync, only where this change touched it.
    auto settle = [this, full](StoreFile f) {
        const std::size_t i = Index(f);
        Status s = cut_[i] >= 0 ? FileOf(f).Truncate(cut_[i]) : Status{};
        return s.ok() && full && touched_[i] ? FileOf(f).Sync() : s;
    };
    Status settled;
    if (full && touched_[0] && touched_[1]) {
        // Each file's sync starts beside the other one's cut and sync (a purge's cut of the
        // table frees megabytes and takes a while).
        settled = RunBoth(
            files_.syncs, [&] { return settle(StoreFile::Table); },
            [&] { return settle(StoreFile::Blocks); });
    } else {
        settled = settle(StoreFile::Table);
        settled = settled.ok() ? settle(StoreFile::Blocks) : settled;
    }
    if (!settled.ok()) {
        return Abandon(std::move(settled));
    }
    // The commit: the journal's header overwritten with the idle mark, in one write.
    char mark[kIdleBytes] = {};
    if (named_) {
        std::memcpy(mark + 8, kNamedDurably.data(), kNamedDurably.size());
    }
    if (auto s = journal_->WriteAt(mark, kIdleBytes, 0); !s.ok()) {
        return Abandon(std::move(s));
    }
    // The change is made; a failure from here on at worst undoes it.
    if (journalBytes_ > kKeptJournalBytes) {
        (void)journal_->Truncate(kKeptJournalBytes);
    }
    if (full) {
        (void)journal_->Sync();
    }
    if (files_.keep != nullptr) {
        files_.keep->emplace(IdleJournal{std::move(*journal_), named_, journalIdentity_});
    }
    journal_.reset();
    return {};
}

Status Commit::Abandon(Status failure) {
    journal_.reset();
    if (auto s = RollBackJournal(files_); !s.ok()) {
        // The journal stays hot: the next holder of the lock rolls it back.
        failure.detail += "; rolling back: " + s.status.detail;
    }
    return failure;
}

}  // namespace tamsel::history
