// A pattern and a subject from one input, GBK or not: every run ends (the matcher bounds its own
// work), and every match and group lies inside the subject at the position it reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/util/RegexMatcher.h"

using namespace tamsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // Byte 0 holds the options, byte 1 how long the pattern is; the rest is pattern + subject.
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = std::min<std::size_t>(data[1], rest.size());
    const std::string_view pattern = rest.substr(0, cut);
    const std::string_view subject = rest.substr(cut);
    const std::string_view usedSubject = subject.substr(0, subject.find('\0'));

    util::RegexMatcher matcher;
    if (!matcher.MatchAll(pattern, subject, flags & 1, flags & 2, flags & 4)) {
        if (matcher.MatchCount() != 0) {
            __builtin_trap();
        }
        return 0;
    }
    const int groups = matcher.GroupCount();
    for (int n = 1; n <= matcher.MatchCount(); ++n) {
        int position = -1;
        const text::Text match = matcher.MatchText(n, &position);
        if (position < 0 || usedSubject.substr(std::size_t(position), match.size()) != match) {
            __builtin_trap();
        }
        for (int k = 1; k <= groups; ++k) {
            const text::Text group = matcher.GroupText(n, k, &position);
            if (position >= 0 && usedSubject.substr(std::size_t(position), group.size()) != group) {
                __builtin_trap();
            }
        }
    }
    (void)matcher.ReplaceMatches("<$1$&$$>");
    return 0;
}
