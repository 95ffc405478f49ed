#pragma once
// The byte-level pieces of the journal (RecordFileJournal.h): its integers, its checksum, and
// the zero-run form in which it keeps a range of mostly zero bytes (the fixed-width text slots
// of a record are mostly zero padding, so a purge that journals the whole table stays small).
//
// ZERO-RUN FORM of n bytes: pieces of [4 zero count z][4 literal count k][k bytes], integers
// little-endian, each standing for z zero bytes followed by the k bytes; together exactly n.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tamsel::history::journal {

// Where things lie in a journal file; the format is described in RecordFileJournal.h.
inline constexpr std::string_view kMagic1 = "WEDJRNL1";  // read, never written
inline constexpr std::string_view kMagic2 = "WEDJRNL2";  // read, never written
inline constexpr std::string_view kMagic3 = "WEDJRNL3";
// The journal file stays between changes. A change ends by overwriting its first kIdleBytes
// bytes with the idle mark: eight zero bytes, then kNamedDurably when the journal's name is
// known to be durable in its directory (a change with Durability::Full synced the directory
// after the file was made), else eight zero bytes. A journal with the idle mark is never
// rolled back.
inline constexpr std::int64_t kIdleBytes = 16;
inline constexpr std::string_view kNamedDurably = "WEDJNAME";

// Whether a journal's first eight bytes are those of the idle mark.
inline bool IsIdleMark(const char* first) {
    static constexpr char kZeros[8] = {};
    return std::memcmp(first, kZeros, sizeof kZeros) == 0;
}
inline constexpr std::int64_t kHeaderBytes = 96;
inline constexpr std::int64_t kHeaderChecked = 88;  // the header's checksum covers these
inline constexpr std::int64_t kBeforeAt = 16;       // the two lengths before the change
inline constexpr std::int64_t kAfterAt = 32;        // ... after it
inline constexpr std::int64_t kLongestAt = 48;      // ... the most during it
inline constexpr std::int64_t kCountAt = 64;
inline constexpr std::int64_t kRangeHeaderBytes = 40;
inline constexpr std::int32_t kOldPacked = 1;
inline constexpr std::int32_t kChangePacked = 2;
inline constexpr std::int32_t kBeyond = 4;
inline constexpr std::int64_t kHeaderBytes1 = 64;
inline constexpr std::int64_t kHeaderChecked1 = 56;
inline constexpr std::int64_t kCountAt1 = 32;
inline constexpr std::int64_t kRangeHeaderBytes1 = 24;  // 32 in zero-run form
inline constexpr std::int64_t kChecksumBytes = 8;
// The longest range: a longer stretch is journalled in pieces of this length.
inline constexpr std::int64_t kPieceBytes = 1 << 20;
// An idle journal longer than this is cut back to it: a large change (a purge) does not leave
// megabytes beside the pair, and the next small changes still write into bytes it has.
inline constexpr std::int64_t kKeptJournalBytes = 1 << 20;

// A fast checksum for telling a whole journal from a torn or stale one (not a defence
// against anyone forging one), fed piece by piece: four independent lanes over 32-byte
// stripes, so that the processor works on them side by side.
class Checksum {
  public:
    explicit Checksum(std::uint32_t salt) {
        for (std::size_t i = 0; i < kLanes; ++i) {
            lanes_[i] = (0x6A09E667F3BCC909ULL + i * 0x9E3779B97F4A7C15ULL) ^ salt;
        }
    }

    void Add(const char* bytes, std::size_t n) {
        if (n == 0) {
            return;  // an empty value may come as a null pointer, which memcpy must not see
        }
        length_ += n;
        if (pending_ > 0) {
            const std::size_t take = std::min(n, kStripe - pending_);
            std::memcpy(stripe_ + pending_, bytes, take);
            pending_ += take;
            bytes += take;
            n -= take;
            if (pending_ < kStripe) {
                return;
            }
            Mix(stripe_);
            pending_ = 0;
        }
        for (; n >= kStripe; n -= kStripe, bytes += kStripe) {
            Mix(bytes);
        }
        std::memcpy(stripe_, bytes, n);
        pending_ = n;
    }

    std::int64_t Value() const {
        Checksum end = *this;
        if (end.pending_ > 0) {
            std::memset(end.stripe_ + end.pending_, 0, kStripe - end.pending_);
            end.Mix(end.stripe_);
        }
        std::uint64_t h = length_;
        for (const std::uint64_t lane : end.lanes_) {
            h = std::rotl(h ^ lane, 27) * 0x9E3779B97F4A7C15ULL;
        }
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        return static_cast<std::int64_t>(h);
    }

  private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kStripe = 8 * kLanes;

    void Mix(const char* p) {
        for (std::size_t i = 0; i < kLanes; ++i) {
            std::uint64_t w = 0;
            std::memcpy(&w, p + 8 * i, 8);
            if constexpr (std::endian::native == std::endian::big) {
                w = __builtin_bswap64(w);
            }
            lanes_[i] =
                std::rotl(lanes_[i] ^ (w * 0x9E3779B97F4A7C15ULL), 31) * 0xC2B2AE3D27D4EB4FULL;
        }
    }

    std::uint64_t lanes_[kLanes];
    std::uint64_t length_ = 0;
    char stripe_[kStripe] = {};
    std::size_t pending_ = 0;
};

// Bit i set when bytes[i] is zero, for the 64 bytes at `bytes`: with the processor's vector
// compare where there is one (SSE2), else ZeroByteMaskByWords, which works on 64-bit words and
// runs anywhere.
std::uint64_t ZeroByteMask(const char* bytes);
std::uint64_t ZeroByteMaskByWords(const char* bytes);

// A salt for a new journal: differs between journals written one after the other, also by
// several processes.
std::uint32_t NewSalt();

// out[k] ^= old[k] for k < n, a word at a time: a range's change bytes from its bytes before
// and after the change.
void XorInto(char* out, const char* old, std::size_t n);

// Puts bytes[0, n) into zero-run form in `out` when that is at least 16 bytes shorter than n;
// returns false otherwise (`out` then holds nothing of use).
bool PackZeroRuns(const char* bytes, std::size_t n, std::string& out);

// PackZeroRuns for n zero bytes, without looking at them.
bool PackZeros(std::size_t n, std::string& out);

// Expands `packed` into exactly n bytes at `out`; false when it is not the zero-run form of
// n bytes.
bool UnpackZeroRuns(const char* packed, std::size_t size, char* out, std::size_t n);

}  // namespace tamsel::history::journal
