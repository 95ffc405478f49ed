#include "core/history/recordfile/JournalCoding.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "core/history/recordfile/RecordFileFormat.h"

namespace tamsel::history::journal {
namespace {

// A zero run shorter than this stays in the literal bytes: a piece costs 8 bytes.
constexpr std::size_t kMinZeroRun = 32;

std::size_t ZerosAt(const char* p, std::size_t at, std::size_t n) {
    std::size_t i = at;
    for (std::uint64_t w[4]; i + 32 <= n; i += 32) {  // long runs a stripe at a time
        std::memcpy(w, p + i, 32);
        if ((w[0] | w[1] | w[2] | w[3]) != 0) {
            break;
        }
    }
    for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
        std::memcpy(&word, p + i, 8);
        if (word != 0) {
            break;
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
// there is none. Such a run holds at least three whole words of any 8-byte grid, so the
// search looks at one word in eight bytes until it meets a zero word, and only then at bytes.
std::size_t NextLongZeroRun(const char* bytes, std::size_t from, std::size_t n) {
    std::size_t i = from;
    while (true) {
        for (std::uint64_t word = 1; i + 8 <= n; i += 8) {
            std::memcpy(&word, bytes + i, 8);
            if (word == 0) {
                break;
            }
        }
        if (i + 8 > n) {
            return n;  // fewer than eight bytes left: too short for a run that counts
        }
        std::size_t z = i;
        while (z > from && bytes[z - 1] == 0) {
            --z;
        }
        const std::size_t run = ZerosAt(bytes, z, n);
        if (run >= kMinZeroRun) {
            return z;
        }
        i = z + run;
    }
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
