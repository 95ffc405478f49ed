// Any bytes through the GBK text helpers: results stay within the input and nothing reads past it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/GbkText.h"

using namespace tamsel::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first byte picks a split point: a needle and a haystack from one input.
    const std::size_t cut = size == 0 ? 0 : std::size_t(data[0]) % size;
    const std::string_view needle = all.substr(0, cut % 8);
    const std::string_view text = all.substr(cut);

    const int pos = Find(text, needle, int(cut % 5));
    if (pos != -1 && (pos < 1 || std::size_t(pos) + needle.size() - 1 > text.size())) {
        __builtin_trap();
    }
    if (Trim(text).size() > text.size() || ToUpperAscii(text).size() != text.size()) {
        __builtin_trap();
    }
    std::size_t total = 0;
    for (const auto& part : Split(text, needle)) {
        total += part.size();
    }
    if (total > text.size()) {
        __builtin_trap();
    }
    (void)ReplaceAll(text, needle, "xy", cut % 2 == 0);
    (void)TextBetween(text, needle, "\r\n", int(cut % 7));
    (void)TextBefore(text, needle, int(cut % 3) - 1);
    (void)TextAfterLast(text, needle);
    (void)ToFullWidth(text);
    return 0;
}
