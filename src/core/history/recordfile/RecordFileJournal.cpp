// A change of the two files: its plan, its writes and its commit. Its journal is written in
// JournalWriting.cpp, and rolled back in JournalRecovery.cpp.
#include "core/history/recordfile/RecordFileJournal.h"

#include <algorithm>
#include <cstring>

#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/SyncWorker.h"

namespace tamsel::history {
namespace {

using format::PutInt64;
using namespace journal;

// Writes this far apart or nearer go to the file as one write (Commit::ApplyWrites).
constexpr std::int64_t kJoinedGapBytes = 4096;

// [begin, end) pieces clipped to [0, limit), sorted and merged, in place.
void Merge(std::vector<std::pair<std::int64_t, std::int64_t>>& ranges, std::int64_t limit) {
    for (auto& [b, e] : ranges) {
        b = std::max<std::int64_t>(b, 0);
        e = std::min(e, limit);
    }
    std::erase_if(ranges, [](const auto& r) { return r.first >= r.second; });
    std::sort(ranges.begin(), ranges.end());
    std::size_t kept = 0;
    for (const auto& r : ranges) {
        if (kept > 0 && r.first <= ranges[kept - 1].second) {
            ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
        } else {
            ranges[kept++] = r;
        }
    }
    ranges.resize(kept);
}

}  // namespace

std::filesystem::path JournalPathOf(const std::filesystem::path& table) {
    auto path = table;
    path += "-journal";
    return path;
}

Commit::Commit(StoreFiles files) : files_(std::move(files)) {}

File& Commit::FileOf(StoreFile file) const {
    return file == StoreFile::Table ? *files_.table : *files_.blocks;
}

void Commit::Write(StoreFile file, std::int64_t offset, std::string bytes) {
    if (!bytes.empty()) {
        const auto size = std::int64_t(bytes.size());
        writes_.push_back({file, offset, size, std::move(bytes), writes_.size()});
    }
}

void Commit::WriteHeld(StoreFile file, std::int64_t offset, const char* bytes, std::int64_t size) {
    if (size > 0) {
        writes_.push_back({file, offset, size, std::string(), writes_.size(), bytes});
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
    merged.reserve(writes_.size());
    for (std::size_t i = 0; i < writes_.size();) {
        std::size_t j = i + 1;
        std::int64_t end = writes_[i].offset + writes_[i].size;
        for (; j < writes_.size() && writes_[j].file == writes_[i].file && writes_[j].offset < end;
             ++j) {
            end = std::max(end, writes_[j].offset + writes_[j].size);
        }
        if (j == i + 1) {
            merged.push_back(std::move(writes_[i]));
        } else {
            // Laid over each other in the order they were asked for.
            std::sort(writes_.begin() + std::ptrdiff_t(i), writes_.begin() + std::ptrdiff_t(j),
                      [](const Pending& a, const Pending& b) { return a.order < b.order; });
            Pending group{writes_[i].file, end, 0, std::string(), writes_[i].order};
            for (std::size_t k = i; k < j; ++k) {
                group.offset = std::min(group.offset, writes_[k].offset);
            }
            group.size = end - group.offset;
            group.bytes.assign(std::size_t(group.size), '\0');
            for (std::size_t k = i; k < j; ++k) {
                std::memcpy(group.bytes.data() + (writes_[k].offset - group.offset),
                            DataOf(writes_[k]), std::size_t(writes_[k].size));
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
                written(w.offset, w.offset + w.size);
            }
        }
        for (const auto& p : produced_) {
            if (p.file != f) {
                continue;
            }
            for (const auto& w : writes_) {
                if (w.file == f && w.offset < p.offset + p.length && p.offset < w.offset + w.size) {
                    return Fail(Error::Io, "a rewritten range overlaps another write");
                }
            }
            written(p.offset, p.offset + p.length);
        }
        if (cut_[i] >= 0) {
            preserved_[i].emplace_back(cut_[i], original_[i]);
        }
        Merge(preserved_[i], original_[i]);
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
                                   return std::pair(w.file, w.offset + w.size) <= at;
                               });
    for (; it != writes_.end() && it->file == file && it->offset < end; ++it) {
        const std::int64_t b = std::max(offset, it->offset);
        const std::int64_t e = std::min(end, it->offset + it->size);
        if (b < e) {
            std::memcpy(out + (b - offset), DataOf(*it) + (b - it->offset), std::size_t(e - b));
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

bool Commit::Joins(const Pending& next, std::int64_t begin, std::int64_t end) const {
    const std::size_t i = Index(next.file);
    if (next.offset - end > kJoinedGapBytes || next.offset > original_[i] ||
        next.offset + next.size - begin > kPieceBytes) {
        return false;
    }
    return std::none_of(produced_.begin(), produced_.end(), [&](const Produced& p) {
        return p.file == next.file && p.offset < next.offset && end < p.offset + p.length;
    });
}

// Writes near each other go to their file in one: the bytes between them, which the change
// leaves as they are, are written back with the values they hold. Each byte then still holds
// one of its two values at any moment, and thousands of small writes (the chains a purge
// frees) cost a few system calls.
Status Commit::ApplyWrites(StoreFile only) {
    // writes_ is in order of file and offset: this file's lie together.
    const auto from =
        std::size_t(std::partition_point(writes_.begin(), writes_.end(),
                                         [&](const Pending& w) { return w.file < only; }) -
                    writes_.begin());
    std::size_t to = from;
    while (to < writes_.size() && writes_[to].file == only) {
        ++to;
    }
    // (A store without a block file has no writes for it.)
    File* target = only == StoreFile::Table ? files_.table : files_.blocks;
    WritebackPacer pacer(files_.durability == Durability::Full ? target : nullptr);
    std::string joined;
    for (std::size_t i = from; i < to;) {
        std::int64_t end = writes_[i].offset + writes_[i].size;
        std::size_t j = i + 1;
        for (; j < to && Joins(writes_[j], writes_[i].offset, end); ++j) {
            end = writes_[j].offset + writes_[j].size;
        }
        if (auto s = WriteJoined(i, j, joined); !s.ok()) {
            return s;
        }
        pacer.Wrote(writes_[i].offset, end - writes_[i].offset);
        i = j;
    }
    std::string piece;
    for (const auto& p : produced_) {
        if (p.file != only) {
            continue;
        }
        for (std::int64_t at = p.offset; at < p.offset + p.length; at += p.piece) {
            const std::int64_t n = std::min(p.piece, p.offset + p.length - at);
            piece.resize(std::size_t(n));
            p.produce(at, n, piece.data());
            if (auto s = FileOf(p.file).WriteAt(piece.data(), n, at); !s.ok()) {
                return s;
            }
            pacer.Wrote(at, n);
        }
    }
    return {};
}

// writes_[i, j) of one file in one write, through `joined` when there are several.
Status Commit::WriteJoined(std::size_t i, std::size_t j, std::string& joined) {
    const Pending& first = writes_[i];
    File& file = FileOf(first.file);
    if (j == i + 1) {
        return file.WriteAt(DataOf(first), first.size, first.offset);
    }
    // The bytes as they are up to the last write (below the original length), then the
    // writes over them.
    const std::int64_t end = writes_[j - 1].offset + writes_[j - 1].size;
    const std::int64_t asTheyAre = writes_[j - 1].offset - first.offset;
    joined.resize(std::size_t(end - first.offset));
    FileMapping* view = first.file == StoreFile::Table ? files_.tableView : files_.blockView;
    if (view != nullptr) {
        auto bytes = view->View(file, original_[Index(first.file)], first.offset, asTheyAre);
        if (!bytes.ok()) {
            return bytes.status;
        }
        std::memcpy(joined.data(), bytes.value, std::size_t(asTheyAre));
    } else if (auto s = file.ReadAt(joined.data(), asTheyAre, first.offset); !s.ok()) {
        return s;
    }
    for (std::size_t k = i; k < j; ++k) {
        std::memcpy(joined.data() + (writes_[k].offset - first.offset), DataOf(writes_[k]),
                    std::size_t(writes_[k].size));
    }
    return file.WriteAt(joined.data(), end - first.offset, first.offset);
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
    // The table's writes first; then its cut and sync go beside the block file's writes, cut
    // and sync (a purge writes megabytes into each, and the table's cut frees megabytes).
    auto blocks = [this] {
        Status s = ApplyWrites(StoreFile::Blocks);
        return s.ok() ? Settle(StoreFile::Blocks) : s;
    };
    const bool both = files_.durability == Durability::Full && touched_[0] && touched_[1];
    Status s = ApplyWrites(StoreFile::Table);
    if (s.ok() && both) {
        s = RunBoth(files_.syncs, blocks, [this] { return Settle(StoreFile::Table); });
    } else if (s.ok()) {
        s = blocks();
        s = s.ok() ? Settle(StoreFile::Table) : s;
    }
    if (!s.ok()) {
        return Abandon(std::move(s));
    }
    return Finish();
}

// A file's cut, then (with Full) its sync, where this change touched it.
Status Commit::Settle(StoreFile f) {
    const std::size_t i = Index(f);
    Status s = cut_[i] >= 0 ? FileOf(f).Truncate(cut_[i]) : Status{};
    return s.ok() && files_.durability == Durability::Full && touched_[i] ? FileOf(f).Sync() : s;
}

Status Commit::Finish() {
    const bool full = files_.durability == Durability::Full;
    // The commit: the journal's header overwritten with the idle mark, in one write.
    char mark[kIdleBytes] = {};
    if (named_) {
        std::memcpy(mark + 8, kNamedDurably.data(), kNamedDurably.size());
    }
    if (auto s = journal_->WriteAt(mark, kIdleBytes, 0); !s.ok()) {
        return Abandon(std::move(s));
    }
    // The change is made; a failure from here on at worst undoes it.
    if (full) {
        (void)journal_->Sync();
    }
    // Cut after the sync: an idle journal is harmless at any length, so the cut need not be
    // durable, and the sync of the mark is not made to wait for the file system's own
    // journal, which a cut needs.
    if (journalBytes_ > kKeptJournalBytes) {
        (void)journal_->Truncate(kKeptJournalBytes);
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
