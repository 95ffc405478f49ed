// What happens to a hot journal (RecordFileJournal.h, rules 5 to 7): it is read whole and
// checked, then rolled back when the files beside it are the ones it was written for, removed
// when it is incomplete, and set aside otherwise.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/RecordFileJournal.h"

namespace tamsel::history {
namespace {

using format::GetInt32;
using format::GetInt64;
using journal::Checksum;
using journal::UnpackZeroRuns;
using namespace journal;

// One range as the journal stores it; its parts are read when needed.
struct Part {
    std::int64_t at = 0;      // in the journal
    std::int64_t stored = 0;  // bytes there
    bool packed = false;
};

struct JournalRange {
    std::size_t file = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    bool beyond = false;  // at or beyond the original length: no old bytes
    Part old;
    std::optional<Part> change;  // none in a version 1 journal: the change is unknown
};

struct JournalContents {
    bool complete = false;  // false: not whole (rule 7)
    int version = 0;
    std::array<std::int64_t, 2> before{};
    std::array<std::int64_t, 2> after{};
    std::array<std::int64_t, 2> longest{};
    std::vector<JournalRange> ranges;
};

// The n bytes of `part` into `out`, expanded when packed.
Status ReadPart(const File& journal, const Part& part, std::int64_t n, std::string& scratch,
                std::string& out) {
    out.resize(std::size_t(n));
    if (!part.packed) {
        return journal.ReadAt(out.data(), n, part.at);
    }
    scratch.resize(std::size_t(part.stored));
    if (auto s = journal.ReadAt(scratch.data(), part.stored, part.at); !s.ok()) {
        return s;
    }
    if (!UnpackZeroRuns(scratch.data(), scratch.size(), out.data(), out.size())) {
        return Fail(Error::Damaged, "journal range not in zero-run form");
    }
    return {};
}

// Reads a part at `at` into the checksum and checks a packed one expands to `n` bytes.
Result<bool> TakePart(const File& journal, std::int64_t at, std::int64_t stored, bool packed,
                      std::int64_t n, Checksum& sum, std::string& buffer, std::string& expanded) {
    for (std::int64_t done = 0; done < stored;) {
        const std::int64_t piece = std::min(kPieceBytes, stored - done);
        buffer.resize(std::size_t(piece));
        if (auto s = journal.ReadAt(buffer.data(), piece, at + done); !s.ok()) {
            return s;
        }
        sum.Add(buffer.data(), std::size_t(piece));
        done += piece;
    }
    if (!packed) {
        return true;
    }
    // A packed part is shorter than a piece, so it is whole in `buffer`.
    expanded.resize(std::size_t(n));
    return stored >= 8 && stored < n &&
           UnpackZeroRuns(buffer.data(), std::size_t(stored), expanded.data(), expanded.size());
}

// Reads and checks the whole journal. A failed read of the journal is an error, never a sign
// of an incomplete journal: the journal must then stay.
Result<JournalContents> ReadJournal(const File& journal, std::int64_t size) {
    const JournalContents incomplete;
    JournalContents out;
    char head[kHeaderBytes];
    if (size < kHeaderBytes1) {
        return incomplete;
    }
    if (auto s = journal.ReadAt(head, kHeaderBytes1, 0); !s.ok()) {
        return s;
    }
    if (std::memcmp(head, kMagic3.data(), kMagic3.size()) == 0) {
        out.version = 3;
    } else if (std::memcmp(head, kMagic2.data(), kMagic2.size()) == 0) {
        out.version = 2;
    } else if (std::memcmp(head, kMagic1.data(), kMagic1.size()) == 0) {
        out.version = 1;
    } else {
        return incomplete;
    }
    const bool v2 = out.version >= 2;  // version 3 lays out the same, in a kept file
    const std::int64_t headBytes = v2 ? kHeaderBytes : kHeaderBytes1;
    const std::int64_t checked = v2 ? kHeaderChecked : kHeaderChecked1;
    if (size < headBytes) {
        return incomplete;
    }
    if (v2) {
        if (auto s =
                journal.ReadAt(head + kHeaderBytes1, kHeaderBytes - kHeaderBytes1, kHeaderBytes1);
            !s.ok()) {
            return s;
        }
    }
    const auto salt = std::uint32_t(GetInt32(head + 8));
    Checksum headSum(salt);
    headSum.Add(head, std::size_t(checked));
    if (headSum.Value() != GetInt64(head + checked)) {
        return incomplete;
    }
    out.before = {GetInt64(head + kBeforeAt), GetInt64(head + kBeforeAt + 8)};
    if (v2) {
        out.after = {GetInt64(head + kAfterAt), GetInt64(head + kAfterAt + 8)};
        out.longest = {GetInt64(head + kLongestAt), GetInt64(head + kLongestAt + 8)};
    } else {
        out.after = out.longest = out.before;  // all it can say
    }
    const std::int64_t count = GetInt64(head + (v2 ? kCountAt : kCountAt1));
    const std::int64_t smallest =
        (v2 ? kRangeHeaderBytes : kRangeHeaderBytes1) + 1 + kChecksumBytes;
    if (out.before[0] < 0 || out.before[1] < -1 || count < 0 ||
        count > (size - headBytes) / smallest) {
        return incomplete;
    }
    for (std::size_t f = 0; f < 2; ++f) {
        const bool none = out.before[f] < 0;
        if ((out.after[f] < 0) != none || (out.longest[f] < 0) != none ||
            out.longest[f] < std::max(out.before[f], out.after[f])) {
            return incomplete;
        }
    }
    std::string buffer;
    std::string expanded;
    std::int64_t at = headBytes;
    for (std::int64_t i = 0; i < count; ++i) {
        char rh[kRangeHeaderBytes];
        const std::int64_t fixed = v2 ? kRangeHeaderBytes : kRangeHeaderBytes1;
        if (size - at < fixed) {
            return incomplete;
        }
        if (auto s = journal.ReadAt(rh, fixed, at); !s.ok()) {
            return s;
        }
        JournalRange r;
        const std::int32_t file = GetInt32(rh);
        const std::int32_t flags = GetInt32(rh + 4);
        r.offset = GetInt64(rh + 8);
        r.length = GetInt64(rh + 16);
        std::int64_t headSize = fixed;
        std::int64_t changeStored = 0;
        bool changePacked = false;
        if (v2) {
            if ((flags & ~(kOldPacked | kChangePacked | kBeyond)) != 0) {
                return incomplete;
            }
            r.beyond = (flags & kBeyond) != 0;
            r.old.packed = (flags & kOldPacked) != 0;
            r.old.stored = GetInt64(rh + 24);
            changePacked = (flags & kChangePacked) != 0;
            changeStored = GetInt64(rh + 32);
        } else {
            if (flags != 0 && flags != 1) {
                return incomplete;
            }
            r.old.packed = flags == 1;
            r.old.stored = r.length;
            if (r.old.packed) {
                headSize = kRangeHeaderBytes1 + 8;
                if (size - at < headSize) {
                    return incomplete;
                }
                if (auto s = journal.ReadAt(rh + fixed, 8, at + fixed); !s.ok()) {
                    return s;
                }
                r.old.stored = GetInt64(rh + fixed);
            }
        }
        // Our writer journals pieces of at most kPieceBytes bytes, each part no longer than
        // its range (packed only when that saves).
        if ((file != 0 && file != 1) || r.length < 1 || r.length > kPieceBytes || r.offset < 0) {
            return incomplete;
        }
        r.file = std::size_t(file);
        const std::int64_t before = out.before[r.file];
        const bool placed = r.beyond
                                ? r.offset >= before && r.length <= out.longest[r.file] - r.offset
                                : r.length <= before - r.offset;
        const bool sized =
            (r.beyond ? r.old.stored == 0 && !r.old.packed
                      : r.old.stored == r.length || (r.old.packed && r.old.stored < r.length)) &&
            (!v2 || changeStored == r.length || (changePacked && changeStored < r.length));
        if (before < 0 || !placed || !sized || r.old.stored < 0 || changeStored < 0 ||
            r.old.stored > size - at - headSize - kChecksumBytes ||
            changeStored > size - at - headSize - kChecksumBytes - r.old.stored) {
            return incomplete;
        }
        Checksum sum(salt);
        sum.Add(rh, std::size_t(headSize));
        r.old.at = at + headSize;
        auto took = TakePart(journal, r.old.at, r.old.stored, r.old.packed, r.length, sum, buffer,
                             expanded);
        if (!took.ok()) {
            return took.status;
        }
        if (!took.value) {
            return incomplete;
        }
        if (v2) {
            Part change{r.old.at + r.old.stored, changeStored, changePacked};
            took = TakePart(journal, change.at, change.stored, change.packed, r.length, sum, buffer,
                            expanded);
            if (!took.ok()) {
                return took.status;
            }
            if (!took.value) {
                return incomplete;
            }
            r.change = change;
        }
        const std::int64_t end = r.old.at + r.old.stored + changeStored;
        char check[kChecksumBytes];
        if (auto s = journal.ReadAt(check, kChecksumBytes, end); !s.ok()) {
            return s;
        }
        if (GetInt64(check) != sum.Value()) {
            return incomplete;
        }
        out.ranges.push_back(r);
        at = end + kChecksumBytes;
    }
    // A kept journal (version 3) may hold bytes of a longer earlier one after its last range.
    if (out.version == 3 ? at > size : at != size) {
        return incomplete;
    }
    out.complete = true;
    return out;
}

std::string Name(std::size_t file) {
    return file == 0 ? "the table file" : "the block file";
}

// Why the files are not the ones the journal was written for (rule 6); empty when they are.
// A failed look at the files is an error.
Result<std::string> Mismatch(const File& journal, const JournalContents& contents,
                             const StoreFiles& files) {
    std::array<std::int64_t, 2> now{-1, -1};
    for (std::size_t f = 0; f < 2; ++f) {
        if (contents.before[f] < 0) {
            continue;
        }
        auto size = (f == 0 ? files.table : files.blocks)->Size();
        if (!size.ok()) {
            return size.status;
        }
        now[f] = size.value;
        const std::int64_t lo = std::min(contents.before[f], contents.after[f]);
        const std::int64_t hi = contents.longest[f];
        if (now[f] < lo || now[f] > hi) {
            return Name(f) + " is " + std::to_string(now[f]) + " bytes long, the change left it " +
                   std::to_string(lo) + " to " + std::to_string(hi);
        }
        // Every byte below the original length that is not in the file now must be in the
        // journal: only the change's own cut removes bytes, and it is journalled first.
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
        for (const auto& r : contents.ranges) {
            if (r.file == f && !r.beyond) {
                pieces.emplace_back(r.offset, r.offset + r.length);
            }
        }
        std::sort(pieces.begin(), pieces.end());
        std::int64_t covered = now[f];
        for (const auto& [b, e] : pieces) {
            if (b <= covered) {
                covered = std::max(covered, e);
            }
        }
        if (covered < contents.before[f]) {
            return Name(f) + " lacks bytes from " + std::to_string(covered) +
                   " that the change did not cut off";
        }
    }
    std::string scratch;
    std::string old;
    std::string change;
    std::string current;
    for (const auto& r : contents.ranges) {
        const std::int64_t n = std::min(r.offset + r.length, now[r.file]) - r.offset;
        if (n <= 0) {
            continue;  // cut off: the lengths were checked above
        }
        current.resize(std::size_t(n));
        const File& target = r.file == 0 ? *files.table : *files.blocks;
        if (auto s = target.ReadAt(current.data(), n, r.offset); !s.ok()) {
            return s;
        }
        if (!r.beyond) {
            if (auto s = ReadPart(journal, r.old, r.length, scratch, old); !s.ok()) {
                return s;
            }
        }
        if (r.change) {
            if (auto s = ReadPart(journal, *r.change, r.length, scratch, change); !s.ok()) {
                return s;
            }
        } else {
            change.assign(std::size_t(r.length), '\0');
        }
        for (std::int64_t k = 0; k < n; ++k) {
            const char was = r.beyond ? char(0) : old[std::size_t(k)];
            // Below the original length the change's bytes are the difference; beyond it, the
            // bytes themselves, over a zero that a crash may leave instead.
            const char becomes =
                r.beyond ? change[std::size_t(k)] : char(was ^ change[std::size_t(k)]);
            const char is = current[std::size_t(k)];
            if (is != was && is != becomes) {
                return Name(r.file) + " holds at byte " + std::to_string(r.offset + k) +
                       " neither what it held before the change nor what the change wrote";
            }
        }
    }
    return std::string();
}

// Renames the journal to the first free name of <journal>.orphan, .orphan-2, ...
Result<std::filesystem::path> SetAside(const StoreFiles& files) {
    for (int n = 1; n < 1000; ++n) {
        auto kept = files.journal;
        kept += n == 1 ? ".orphan" : ".orphan-" + std::to_string(n);
        auto s = RenameFile(files.journal, kept, /*replace=*/false, files.faults);
        if (s.ok()) {
            if (files.durability == Durability::Full) {
                if (auto synced = SyncDirectoryOf(files.journal, files.faults); !synced.ok()) {
                    return synced;
                }
            }
            return kept;
        }
        if (s.error != Error::Exists) {
            return s;
        }
    }
    return FailOn(Error::Exists, "no free name to keep the journal under", files.journal,
                  FileStep::Write);
}

}  // namespace

Result<JournalOutcome> RollBackJournal(const StoreFiles& files) {
    auto journal = File::Open(files.journal, false);
    if (!journal.ok()) {
        if (journal.status.error == Error::NotFound) {
            return JournalOutcome::None;
        }
        return journal.status;
    }
    auto size = journal.value.Size();
    if (!size.ok()) {
        return size.status;
    }
    const bool full = files.durability == Durability::Full;
    if (size.value >= 8) {
        char mark[8];
        if (auto s = journal.value.ReadAt(mark, sizeof mark, 0); !s.ok()) {
            return s;
        }
        if (IsIdleMark(mark)) {
            return JournalOutcome::None;  // its change is committed
        }
    }
    // An error leaves the journal as it is, to be rolled back once the files can be read.
    auto contents = ReadJournal(journal.value, size.value);
    if (!contents.ok()) {
        return contents.status;
    }
    const JournalContents& c = contents.value;
    if (c.complete && c.before[1] >= 0 && files.blocks == nullptr) {
        return FailOn(Error::NotFound, "the block file of an unfinished change is missing",
                      files.journal, FileStep::Open);
    }
    if (c.complete) {
        auto mismatch = Mismatch(journal.value, c, files);
        if (!mismatch.ok()) {
            return mismatch.status;
        }
        if (!mismatch.value.empty()) {
            journal.value.Close();
            auto kept = SetAside(files);
            if (!kept.ok()) {
                return kept.status;
            }
            if (files.setAside != nullptr && *files.setAside) {
                (*files.setAside)({files.journal, kept.value, mismatch.value});
            }
            return JournalOutcome::SetAside;
        }
        std::string scratch;
        std::string old;
        for (const auto& r : c.ranges) {
            if (r.beyond) {
                continue;  // the cut below restores it
            }
            File& target = r.file == 0 ? *files.table : *files.blocks;
            if (auto s = ReadPart(journal.value, r.old, r.length, scratch, old); !s.ok()) {
                return s;
            }
            if (auto s = target.WriteAt(old.data(), r.length, r.offset); !s.ok()) {
                return s;
            }
        }
        for (std::size_t f = 0; f < 2; ++f) {
            if (c.before[f] < 0) {
                continue;
            }
            File& target = f == 0 ? *files.table : *files.blocks;
            auto now = target.Size();
            if (!now.ok()) {
                return now.status;
            }
            if (now.value != c.before[f]) {
                if (auto s = target.Truncate(c.before[f]); !s.ok()) {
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
    if (full) {
        if (auto s = SyncDirectoryOf(files.journal, files.faults); !s.ok()) {
            return s;
        }
    }
    return c.complete ? JournalOutcome::RolledBack : JournalOutcome::Removed;
}

}  // namespace tamsel::history
