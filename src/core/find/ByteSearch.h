#pragma once
// A byte search fast enough to run through the whole history at every keystroke. glibc's
// memmem goes byte by byte for two-byte needles (two letters of initials, one hanzi); this
// looks at 16 places at once, where the needle's first and last bytes both have to fit, and
// compares the rest only there.

#include <cstddef>
#include <string_view>

namespace tamsel::find {

// The first position at or after `from` where `needle` occurs in `haystack` byte for byte, or
// std::string_view::npos; as haystack.find(needle, from). It knows nothing of characters: the
// caller decides whether a hit starts one.
std::size_t FindBytes(std::string_view haystack, std::string_view needle, std::size_t from);

}  // namespace tamsel::find
