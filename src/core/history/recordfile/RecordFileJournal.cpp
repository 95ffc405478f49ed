#include "core/history/recordfile/RecordFileJournal.h"

#include <algorithm>
#include <cstring>

#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/SyncWorker.h"

namespace tamsel::history {
namespace {

constexpr std::string_view kMagic = "WEDJRNL1";
constexpr std::int64_t kHeaderSize = 64;
constexpr std::int64_t kRangeHeaderSize = 24;
constexpr std::int64_t kPackedRangeHeaderSize = 32;
constexpr std::int64_t kChecksumSize = 8;
constexpr std::int64_t kChunk = 1 << 20;  // journal bytes written (or read) at a time
constexpr std::int32_t kPlainForm = 0;
constexpr std::int32_t kZeroRunForm = 1;

using format::GetInt64;
using format::PutInt64;
using journal::Checksum;
using journal::NewSalt;
using journal::PackZeroRuns;
using journal::UnpackZeroRuns;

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

bool Covers(const std::vector<std::pair<std::int64_t, std::int64_t>>& merged, std::int64_t b,
            std::int64_t e) {
    if (b >= e) {
        return true;
    }
    auto it = std::upper_bound(merged.begin(), merged.end(), std::make_pair(b, INT64_MAX));
    if (it == merged.begin()) {
        return false;
    }
    --it;
    return it->first <= b && e <= it->second;
}

}  // namespace

std::filesystem::path JournalPathOf(const std::filesystem::path& table) {
    auto path = table;
    path += "-journal";
    return path;
}

Commit::Commit(const StoreFiles& files) : files_(files) {}

Commit::~Commit() {
    if (state_ == State::Begun) {
        (void)Abandon(Status{});
    }
}

File& Commit::FileOf(StoreFile file) const {
    return file == StoreFile::Table ? *files_.table : *files_.blocks;
}

void Commit::Preserve(StoreFile file, std::int64_t offset, std::int64_t length) {
    preserved_[Index(file)].emplace_back(offset, offset + length);
}

void Commit::Write(StoreFile file, std::int64_t offset, std::string bytes) {
    touched_[Index(file)] = true;
    preserved_[Index(file)].emplace_back(offset, offset + std::int64_t(bytes.size()));
    writes_.push_back({file, offset, std::move(bytes)});
}

void Commit::Truncate(StoreFile file, std::int64_t length) {
    touched_[Index(file)] = true;
    cut_[Index(file)] = length;
}

Status Commit::Begin() {
    if (writes_.empty() && cut_[0] < 0 && cut_[1] < 0 && preserved_[0].empty() &&
        preserved_[1].empty()) {
        state_ = State::Done;  // nothing changes
        return {};
    }
    for (const StoreFile f : {StoreFile::Table, StoreFile::Blocks}) {
        const std::size_t i = Index(f);
        if (f == StoreFile::Blocks && files_.blocks == nullptr) {
            original_[i] = -1;
            continue;
        }
        const std::int64_t known = f == StoreFile::Table ? files_.tableSize : files_.blockSize;
        auto size = known >= 0 ? Result<std::int64_t>(known) : FileOf(f).Size();
        if (!size.ok()) {
            return size.status;
        }
        original_[i] = size.value;
        if (cut_[i] >= 0) {
            preserved_[i].emplace_back(cut_[i], original_[i]);
        }
        preserved_[i] = Merged(std::move(preserved_[i]), original_[i]);
    }
    if (auto s = WriteJournal(); !s.ok()) {
        (void)RemoveFile(files_.journal, files_.faults);
        return s;
    }
    state_ = State::Begun;
    for (const auto& w : writes_) {
        auto s = FileOf(w.file).WriteAt(w.bytes.data(), std::int64_t(w.bytes.size()), w.offset);
        if (!s.ok()) {
            return Abandon(std::move(s));
        }
    }
    writes_.clear();
    return {};
}

Status Commit::WriteJournal() {
    auto journal = File::Create(files_.journal, files_.faults);
    if (!journal.ok()) {
        return journal.status;
    }
    const std::uint32_t salt = NewSalt();
    const bool full = files_.durability == Durability::Full;
    std::int64_t count = 0;  // a range longer than kChunk goes in pieces of kChunk
    for (const auto& ranges : preserved_) {
        for (const auto& [b, e] : ranges) {
            count += (e - b + kChunk - 1) / kChunk;
        }
    }
    std::string out(kHeaderSize, '\0');
    std::memcpy(out.data(), kMagic.data(), kMagic.size());
    format::PutInt32(out.data() + 8, std::int32_t(salt));
    PutInt64(out.data() + 16, original_[0]);
    PutInt64(out.data() + 24, original_[1]);
    PutInt64(out.data() + 32, count);
    Checksum head(salt);
    head.Add(out.data(), 56);
    PutInt64(out.data() + 56, head.Value());

    std::int64_t written = 0;
    auto flush = [&]() -> Status {
        if (out.empty()) {
            return {};
        }
        auto s = journal.value.WriteAt(out.data(), std::int64_t(out.size()), written);
        written += std::int64_t(out.size());
        out.clear();
        return s;
    };
    std::string read;    // a piece read from the file
    std::string packed;  // a piece in zero-run form
    for (const StoreFile f : {StoreFile::Table, StoreFile::Blocks}) {
        FileMapping own;  // large ranges are read through the file's pages
        FileMapping* given = f == StoreFile::Table ? files_.tableView : files_.blockView;
        for (const auto& [b, e] : preserved_[Index(f)]) {
            const bool mapped = given != nullptr || e - b >= kChunk;
            for (std::int64_t piece = b; piece < e; piece += kChunk) {
                const std::int64_t n = std::min(kChunk, e - piece);
                const char* bytes = nullptr;
                if (mapped) {
                    auto view = (given != nullptr ? *given : own)
                                    .View(FileOf(f), original_[Index(f)], piece, n);
                    if (!view.ok()) {
                        return view.status;
                    }
                    bytes = view.value;
                } else {
                    read.resize(std::size_t(n));
                    if (auto s = FileOf(f).ReadAt(read.data(), n, piece); !s.ok()) {
                        return s;
                    }
                    bytes = read.data();
                }
                const bool zeroRuns = PackZeroRuns(bytes, std::size_t(n), packed);
                const std::int64_t headSize = zeroRuns ? kPackedRangeHeaderSize : kRangeHeaderSize;
                const char* data = zeroRuns ? packed.data() : bytes;
                const std::int64_t stored = zeroRuns ? std::int64_t(packed.size()) : n;
                const std::size_t at = out.size();
                out.resize(at + std::size_t(headSize), '\0');
                format::PutInt32(out.data() + at, std::int32_t(f));
                format::PutInt32(out.data() + at + 4, zeroRuns ? kZeroRunForm : kPlainForm);
                PutInt64(out.data() + at + 8, piece);
                PutInt64(out.data() + at + 16, n);
                if (zeroRuns) {
                    PutInt64(out.data() + at + 24, stored);
                }
                Checksum sum(salt);
                sum.Add(out.data() + at, std::size_t(headSize));
                sum.Add(data, std::size_t(stored));
                if (stored >= kChunk / 16) {
                    // Large pieces go to the journal as they are, not copied into `out`.
                    if (auto s = flush(); !s.ok()) {
                        return s;
                    }
                    if (auto s = journal.value.WriteAt(data, stored, written); !s.ok()) {
                        return s;
                    }
                    written += stored;
                } else {
                    out.append(data, std::size_t(stored));
                }
                char tail[kChecksumSize];
                PutInt64(tail, sum.Value());
                out.append(tail, kChecksumSize);
                if (std::int64_t(out.size()) >= kChunk) {
                    if (auto s = flush(); !s.ok()) {
                        return s;
                    }
                }
            }
        }
    }
    if (auto s = flush(); !s.ok()) {
        return s;
    }
    if (full) {
        // Both before any file changes; neither depends on the other.
        return RunBoth(
            files_.syncs, [&] { return journal.value.Sync(); },
            [&] { return SyncDirectoryOf(files_.journal, files_.faults); });
    }
    return {};
}

Status Commit::WriteNow(StoreFile file, std::int64_t offset, std::string_view bytes) {
    const std::size_t i = Index(file);
    const std::int64_t end = offset + std::int64_t(bytes.size());
    if (state_ != State::Begun || !Covers(preserved_[i], offset, std::min(end, original_[i]))) {
        return Abandon(Fail(Error::Io, "write outside the journalled ranges"));
    }
    touched_[i] = true;
    auto s = FileOf(file).WriteAt(bytes.data(), std::int64_t(bytes.size()), offset);
    return s.ok() ? s : Abandon(std::move(s));
}

Status Commit::Finish() {
    if (state_ == State::Done) {
        return {};
    }
    if (state_ != State::Begun) {
        return Fail(Error::Io, "change not begun");
    }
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
    if (auto s = RemoveFile(files_.journal, files_.faults); !s.ok()) {
        return Abandon(std::move(s));
    }
    state_ = State::Done;
    if (full) {
        (void)SyncDirectoryOf(files_.journal,
                              files_.faults);  // the change is made; at worst it is undone
    }
    return {};
}

Status Commit::Run() {
    if (auto s = Begin(); !s.ok()) {
        return s;
    }
    return Finish();
}

Status Commit::Abandon(Status failure) {
    state_ = State::Done;
    if (auto s = RollBackJournal(files_); !s.ok()) {
        // The journal stays hot: the next holder of the lock rolls it back.
        failure.detail += "; rolling back: " + s.detail;
    }
    return failure;
}

namespace {

struct JournalRange {
    std::size_t file;
    std::int64_t offset;
    std::int64_t length;
    std::int64_t at;      // of the stored bytes in the journal
    std::int64_t stored;  // how many: `length`, or fewer in zero-run form
    bool zeroRuns;
};

// The original bytes of `r`, read from the journal into `out`, expanded when packed.
Status ReadRange(const File& journal, const JournalRange& r, std::string& packed,
                 std::string& out) {
    if (!r.zeroRuns) {
        out.resize(std::size_t(r.length));
        return journal.ReadAt(out.data(), r.length, r.at);
    }
    packed.resize(std::size_t(r.stored));
    if (auto s = journal.ReadAt(packed.data(), r.stored, r.at); !s.ok()) {
        return s;
    }
    out.resize(std::size_t(r.length));
    if (!UnpackZeroRuns(packed.data(), packed.size(), out.data(), out.size())) {
        return Fail(Error::Damaged, "journal range not in zero-run form");
    }
    return {};
}

// What a hot journal holds. `complete` is false for one that is not whole or does not fit the
// files (rule 6); a journal that could not be read for another reason is no such thing.
struct JournalContents {
    bool complete = false;
    std::array<std::int64_t, 2> original{};
    std::vector<JournalRange> ranges;
};

// Reads and checks the whole journal. A failed read of the journal or a failed look at the
// files is an error, never a sign of an incomplete journal: the journal must then stay.
Result<JournalContents> ReadComplete(const File& journal, std::int64_t size,
                                     const StoreFiles& files) {
    const JournalContents incomplete;
    JournalContents out;
    auto& original = out.original;
    char head[kHeaderSize];
    if (size < kHeaderSize) {
        return incomplete;
    }
    if (auto s = journal.ReadAt(head, kHeaderSize, 0); !s.ok()) {
        return s;
    }
    if (std::memcmp(head, kMagic.data(), kMagic.size()) != 0) {
        return incomplete;
    }
    const auto salt = std::uint32_t(format::GetInt32(head + 8));
    Checksum headSum(salt);
    headSum.Add(head, 56);
    original = {GetInt64(head + 16), GetInt64(head + 24)};
    const std::int64_t count = GetInt64(head + 32);
    if (headSum.Value() != GetInt64(head + 56) || original[0] < 0 || original[1] < -1 ||
        count < 0 || count > (size - kHeaderSize) / (kRangeHeaderSize + 1 + kChecksumSize)) {
        return incomplete;
    }
    if (original[1] >= 0 && files.blocks == nullptr) {
        return Fail(Error::NotFound, "the block file of an unfinished change is missing");
    }
    std::string buffer;
    std::string expanded;
    std::int64_t at = kHeaderSize;
    for (std::int64_t i = 0; i < count; ++i) {
        char rh[kPackedRangeHeaderSize];
        if (size - at < kRangeHeaderSize) {
            return incomplete;
        }
        if (auto s = journal.ReadAt(rh, kRangeHeaderSize, at); !s.ok()) {
            return s;
        }
        const std::int32_t file = format::GetInt32(rh);
        const std::int32_t form = format::GetInt32(rh + 4);
        const std::int64_t offset = GetInt64(rh + 8);
        const std::int64_t length = GetInt64(rh + 16);
        if (form != kPlainForm && form != kZeroRunForm) {
            return incomplete;
        }
        // Our writer journals pieces of at most kChunk bytes, in either form.
        if (length > kChunk) {
            return incomplete;
        }
        const bool zeroRuns = form == kZeroRunForm;
        const std::int64_t headSize = zeroRuns ? kPackedRangeHeaderSize : kRangeHeaderSize;
        std::int64_t stored = length;
        if (zeroRuns) {
            if (size - at < headSize) {
                return incomplete;
            }
            if (auto s = journal.ReadAt(rh + kRangeHeaderSize, headSize - kRangeHeaderSize,
                                        at + kRangeHeaderSize);
                !s.ok()) {
                return s;
            }
            stored = GetInt64(rh + kRangeHeaderSize);
            // Packed only when that saves.
            if (stored < 8 || stored >= length) {
                return incomplete;
            }
        }
        if ((file != 0 && file != 1) || original[std::size_t(file)] < 0 || offset < 0 ||
            length < 1 || length > original[std::size_t(file)] - offset ||
            stored > size - at - headSize - kChecksumSize) {
            return incomplete;
        }
        Checksum sum(salt);
        sum.Add(rh, std::size_t(headSize));
        const std::int64_t data = at + headSize;
        for (std::int64_t done = 0; done < stored;) {
            const std::int64_t n = std::min(kChunk, stored - done);
            buffer.resize(std::size_t(n));
            if (auto s = journal.ReadAt(buffer.data(), n, data + done); !s.ok()) {
                return s;
            }
            sum.Add(buffer.data(), std::size_t(n));
            done += n;
        }
        char check[kChecksumSize];
        if (auto s = journal.ReadAt(check, kChecksumSize, data + stored); !s.ok()) {
            return s;
        }
        if (GetInt64(check) != sum.Value()) {
            return incomplete;
        }
        if (zeroRuns) {
            // A packed range must expand to its length (the whole of it is in `buffer`).
            expanded.resize(std::size_t(length));
            if (!UnpackZeroRuns(buffer.data(), buffer.size(), expanded.data(), expanded.size())) {
                return incomplete;
            }
        }
        out.ranges.push_back({std::size_t(file), offset, length, data, stored, zeroRuns});
        at = data + stored + kChecksumSize;
    }
    if (at != size) {
        return incomplete;
    }
    // Every byte below an original length that is not in the file now must be in the
    // journal (only our own cuts remove bytes, and they are journalled first). A journal
    // that does not fit belongs to files that are gone (a pair made anew beside it).
    for (std::size_t f = 0; f < 2; ++f) {
        if (original[f] < 0) {
            continue;
        }
        auto now = (f == 0 ? files.table : files.blocks)->Size();
        if (!now.ok()) {
            return now.status;
        }
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
        for (const auto& r : out.ranges) {
            if (r.file == f) {
                pieces.emplace_back(r.offset, r.offset + r.length);
            }
        }
        if (!Covers(Merged(std::move(pieces), original[f]), now.value, original[f])) {
            return incomplete;
        }
    }
    out.complete = true;
    return out;
}

}  // namespace

Status RollBackJournal(const StoreFiles& files) {
    auto journal = File::Open(files.journal, false);
    if (!journal.ok()) {
        return journal.status.error == Error::NotFound ? Status{} : journal.status;
    }
    auto size = journal.value.Size();
    if (!size.ok()) {
        return size.status;
    }
    const bool full = files.durability == Durability::Full;
    // An error leaves the journal as it is, to be rolled back once the files can be read.
    auto contents = ReadComplete(journal.value, size.value, files);
    if (!contents.ok()) {
        return contents.status;
    }
    const auto& original = contents.value.original;
    if (contents.value.complete) {
        std::string packed;
        std::string buffer;
        for (const auto& r : contents.value.ranges) {
            File& target = r.file == 0 ? *files.table : *files.blocks;
            if (auto s = ReadRange(journal.value, r, packed, buffer); !s.ok()) {
                return s;
            }
            if (auto s = target.WriteAt(buffer.data(), r.length, r.offset); !s.ok()) {
                return s;
            }
        }
        for (std::size_t f = 0; f < 2; ++f) {
            if (original[f] < 0) {
                continue;
            }
            File& target = f == 0 ? *files.table : *files.blocks;
            auto now = target.Size();
            if (!now.ok()) {
                return now.status;
            }
            if (now.value != original[f]) {
                if (auto s = target.Truncate(original[f]); !s.ok()) {
                    return s;
                }
            }
            if (full) {
                if (auto s = target.Sync(); !s.ok()) {
                    return s;
                }
            }
        }
    }
    journal.value.Close();
    if (auto s = RemoveFile(files.journal, files.faults); !s.ok()) {
        return s;
    }
    return full ? SyncDirectoryOf(files.journal, files.faults) : Status{};
}

}  // namespace tamsel::history
