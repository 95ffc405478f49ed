// Any bytes through every code-page conversion: nothing crashes, and GBK offsets stay within the
// input and never go backwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/CodePage.h"

using namespace tamsel::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const int codePage : {kAnsiCodePage, kGbkCodePage, kBig5CodePage, kUtf8CodePage, 1252}) {
        const std::u16string units = ToUtf16(bytes, codePage);
        (void)FromUtf16(units, kGbkCodePage);
        (void)FromUtf16(units, kUtf8CodePage);
    }
    // The input read as UTF-16 too, with unpaired surrogates and all.
    const std::u16string units(reinterpret_cast<const char16_t*>(data), size / 2);
    (void)FromUtf16(units, kGbkCodePage);
    (void)FromUtf16(units, kBig5CodePage);
    (void)Utf8ToGbk(bytes);
    (void)Big5ToSimplified(bytes);
    (void)GbkToUtf8(bytes);

    std::vector<std::int32_t> offsets;
    const std::u16string gbk = GbkToUtf16(bytes, offsets);
    if (offsets.size() != gbk.size() + 1 || std::size_t(offsets.back()) > size) {
        __builtin_trap();
    }
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] < offsets[i - 1]) {
            __builtin_trap();
        }
    }
    return 0;
}
