// Any bytes as a company-box text: the pinyin, the initial and the service code never read past
// the input, and an initial is at most the first single-byte character of the pinyin.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/tracking/Catalogue.h"

using namespace tamsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const text::Text pinyin = tracking::PinyinOf(text);
    const text::Text initial = tracking::InitialOf(text);
    if (initial.size() > 1 ||
        (initial.size() == 1 && initial != text::ToUpperAscii(pinyin.substr(0, 1)))) {
        __builtin_trap();
    }
    const text::Text display = tracking::CompanyDisplayText(text);
    if (display.size() != initial.size() + 1 + size) {
        __builtin_trap();
    }
    (void)tracking::ServiceCodeOf(text);
    (void)tracking::ServiceCodeOf(display);
    (void)tracking::IsGb2312Hanzi(text);
    return 0;
}
