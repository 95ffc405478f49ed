// The byte search under the find: the same answers as std::string_view::find, wherever the
// needle lies against the sixteen-byte steps and the haystack's end.

#include "core/find/ByteSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tamsel::find {
namespace {

constexpr auto npos = std::string_view::npos;

TEST(ByteSearch, SmallCases) {
    const struct {
        std::string haystack, needle;
        std::size_t from, expected;
    } cases[] = {
        {"", "", 0, 0},
        {"abc", "", 1, 1},
        {"abc", "", 4, npos},
        {"", "a", 0, npos},
        {"abc", "c", 0, 2},
        {"abc", "abcd", 0, npos},
        {"abc", "abc", 0, 0},
        {"abc", "abc", 1, npos},
        {"abcabc", "bc", 2, 4},
        {std::string(40, 'a') + "ab", "ab", 0, 40},       // past two steps of sixteen
        {std::string(31, 'x') + "yz", "yz", 0, 31},       // the last place of the haystack
        {std::string(33, 'x') + "y" + "z", "yz", 0, 33},  // only the plain loop reaches it
        {"ay" + std::string(14, '-') + "by", "ay", 1, npos},
        {std::string("a\0b\xB0\xA1", 5), std::string("\0b\xB0", 3), 0, 1},  // any bytes
        {"aXbaXXb", "aXXb", 0, 3},  // first and last byte fit at 0, the middle only at 3
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindBytes(c.haystack, c.needle, c.from), c.expected)
            << c.haystack.size() << " " << c.needle << " from " << c.from;
    }
}

// Haystacks of every length up to a few steps, from a small alphabet so that first and last
// bytes fit often; needles cut from them or made up, searched from every place.
TEST(ByteSearch, AgreesWithTheStandardSearch) {
    std::mt19937 random(42);
    const std::string alphabet = "ab\xB0\xA1";
    auto make = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            s += alphabet[random() % alphabet.size()];
        }
        return s;
    };
    int found = 0;
    for (std::size_t length = 0; length < 80; ++length) {
        const std::string haystack = make(length);
        for (int k = 0; k < 20; ++k) {
            const std::size_t n = 1 + random() % 7;
            const std::string needle = k % 2 == 0 && length >= n
                                           ? haystack.substr(random() % (length - n + 1), n)
                                           : make(n);
            for (std::size_t from = 0; from <= length + 1; ++from) {
                const std::size_t expected = std::string_view(haystack).find(needle, from);
                ASSERT_EQ(FindBytes(haystack, needle, from), expected)
                    << "length " << length << " needle size " << n << " from " << from;
                found += expected != npos ? 1 : 0;
            }
        }
    }
    EXPECT_GT(found, 1000);
}

}  // namespace
}  // namespace tamsel::find
