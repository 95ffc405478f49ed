#include "core/find/ByteSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamsel::find {

std::size_t FindBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t n = needle.size();
    if (from > haystack.size() || haystack.size() - from < n) {
        return npos;
    }
    if (n == 0) {
        return from;
    }
    const char* const base = haystack.data();
    if (n == 1) {
        const void* hit = std::memchr(base + from, needle[0], haystack.size() - from);
        return hit == nullptr ? npos : std::size_t(static_cast<const char*>(hit) - base);
    }
    const std::size_t last = haystack.size() - n;  // the last place a match can start
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i firstByte = _mm_set1_epi8(needle[0]);
    const __m128i lastByte = _mm_set1_epi8(needle[n - 1]);
    // Sixteen places i..i+15 at a time, while the last of them can still hold a match: the
    // second load then ends at the haystack's last byte at the most.
    for (; i + 15 <= last; i += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + n - 1));
        auto fits = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(starts, firstByte), _mm_cmpeq_epi8(ends, lastByte))));
        for (; fits != 0; fits &= fits - 1) {
            const std::size_t at = i + std::size_t(__builtin_ctz(fits));
            if (std::memcmp(base + at + 1, needle.data() + 1, n - 2) == 0) {
                return at;
            }
        }
    }
#endif
    for (; i <= last; ++i) {
        if (base[i] == needle[0] && std::memcmp(base + i + 1, needle.data() + 1, n - 1) == 0) {
            return i;
        }
    }
    return npos;
}

}  // namespace tamsel::find
