#include "core/history/recordfile/JournalCoding.h"

#include <pthread.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <bit>
#include <chrono>

#include "core/history/recordfile/RecordFileFormat.h"

namespace tamsel::history::journal {
namespace {

// A zero run shorter than this stays in the literal bytes: a piece costs 8 bytes.
constexpr std::size_t kMinZeroRun = 32;

std::size_t ZerosAt(const char* p, std::size_t at, std::size_t n) {
    std::size_t i = at;
    for (; i + 64 <= n; i += 64) {  // 64 bytes at a time
        const std::uint64_t zeros = ZeroByteMask(p + i);
        if (zeros != ~std::uint64_t(0)) {
            return i + std::size_t(std::countr_one(zeros)) - at;
        }
    }
    while (i < n && p[i] == 0) {
        ++i;
    }
    return i - at;
}

void Put32(std::string& out, std::size_t value) {
    char bytes[4];
    format::PutInt32(bytes, std::int32_t(std::uint32_t(value)));
    out.append(bytes, 4);
}

std::size_t Get32(const char* at) {
    return std::uint32_t(format::GetInt32(at));
}

// Where the first zero run of at least kMinZeroRun bytes at or after `from` begins; n when
// there is none. 64 bytes at a time: a run that began before them (`run` zero bytes) and goes
// on into them, or one within them, found in the mask of their zero bytes.
std::size_t NextLongZeroRun(const char* bytes, std::size_t from, std::size_t n) {
    static_assert(kMinZeroRun == 32, "the run within 64 bytes is found by five halvings");
    std::size_t run = 0;  // zero bytes just before i
    std::size_t i = from;
    for (; i + 64 <= n; i += 64) {
        const std::uint64_t zeros = ZeroByteMask(bytes + i);
        if (run + std::size_t(std::countr_one(zeros)) >= kMinZeroRun) {
            return i - run;
        }
        // Bit j stays set when bytes j to j + 31 are all zero.
        std::uint64_t within = zeros;
        for (int width = 1; width < int(kMinZeroRun); width *= 2) {
            within &= within >> width;
        }
        if (within != 0) {
            return i + std::size_t(std::countr_zero(within));
        }
        run = std::size_t(std::countl_one(zeros));
    }
    for (; i < n; ++i) {
        run = bytes[i] == 0 ? run + 1 : 0;
        if (run >= kMinZeroRun) {
            return i + 1 - run;
        }
    }
    return n;
}

}  // namespace

namespace {

// The process id asked for once per process rather than once per commit; a forked child asks
// again.
std::atomic<std::uint64_t> knownPid{0};

std::uint64_t ProcessId() {
    std::uint64_t pid = knownPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const int registered = ::pthread_atfork(
            nullptr, nullptr, [] { knownPid.store(0, std::memory_order_relaxed); });
        (void)registered;
        pid = std::uint64_t(::getpid());
        knownPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

}  // namespace

std::uint64_t ZeroByteMaskByWords(const char* bytes) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::uint64_t mask = 0;
    for (int k = 0; k < 8; ++k) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes + 8 * k, 8);
        if constexpr (std::endian::native == std::endian::big) {
            w = __builtin_bswap64(w);
        }
        // The high bit of each byte of `w` that is zero, then those eight bits side by side.
        const std::uint64_t zeroHigh = ~(((w & kLow7) + kLow7) | w) & kHigh;
        mask |= (((zeroHigh >> 7) * 0x0102040810204080ULL) >> 56) << (8 * k);
    }
    return mask;
}

std::uint64_t ZeroByteMask(const char* bytes) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        const auto bits = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        mask |= std::uint64_t(bits) << (16 * k);
    }
    return mask;
#else
    return ZeroByteMaskByWords(bytes);
#endif
}

std::uint32_t NewSalt() {
    static std::atomic<std::uint32_t> serial{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::uint64_t s = std::uint64_t(now) ^ (ProcessId() << 40) ^ serial++;
    s ^= s >> 31;
    s *= 0x9E3779B97F4A7C15ULL;
    return std::uint32_t(s >> 32);
}

void XorInto(char* out, const char* old, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, out + k, 8);
        std::memcpy(&b, old + k, 8);
        a ^= b;
        std::memcpy(out + k, &a, 8);
    }
    for (; k < n; ++k) {
        out[k] = char(out[k] ^ old[k]);
    }
}

bool PackZeroRuns(const char* bytes, std::size_t n, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at < n;) {
        const std::size_t from = at + ZerosAt(bytes, at, n);
        // The literal bytes reach to the next long zero run, or to the end.
        const std::size_t to = from == n ? n : NextLongZeroRun(bytes, from, n);
        if (out.size() + 8 + (to - from) + 16 > n) {
            return false;
        }
        Put32(out, from - at);
        Put32(out, to - from);
        out.append(bytes + from, to - from);
        at = to;
    }
    return true;
}

bool PackZeros(std::size_t n, std::string& out) {
    out.clear();
    if (n == 0) {
        return true;  // no pieces
    }
    if (8 + 16 > n) {
        return false;
    }
    Put32(out, n);
    Put32(out, 0);
    return true;
}

bool UnpackZeroRuns(const char* packed, std::size_t size, char* out, std::size_t n) {
    std::size_t done = 0;
    for (std::size_t at = 0; at < size;) {
        if (size - at < 8) {
            return false;
        }
        const std::size_t zeros = Get32(packed + at);
        const std::size_t literal = Get32(packed + at + 4);
        at += 8;
        if (zeros > n - done || literal > n - done - zeros || literal > size - at) {
            return false;
        }
        std::memset(out + done, 0, zeros);
        done += zeros;
        std::memcpy(out + done, packed + at, literal);
        done += literal;
        at += literal;
    }
    return done == n;
}

}  // namespace tamsel::history::journal
