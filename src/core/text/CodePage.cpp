/*
 * Wraps ICU converters and one transliterator behind code-page numbers. ConverterFor keeps one
 * converter per code page per thread, and each conversion resets it before use because an ICU
 * converter keeps partial-character state between calls. ToUtf16 and FromUtf16 are the general
 * paths. GBK input also has a table-driven path (GbkPairTable, WellFormedGbkToUtf16) that falls
 * back to the converter when the bytes are not well-formed. Big5ToSimplified chains four steps:
 * Big5 to UTF-16, a cut to what GBK can hold, transliteration, and back to GBK.
 */
#include "core/text/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

namespace tamsel::text {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

struct TransliteratorCloser {
    void operator()(UTransliterator* t) const { utrans_close(t); }
};
using TransliteratorPtr = std::unique_ptr<UTransliterator, TransliteratorCloser>;

// Code pages 0 and 936 share one converter name. Any other unlisted number gives null, which the
// public functions turn into empty results.
const char* ConverterName(int codePage) {
    switch (codePage) {
        case kAnsiCodePage:
        case kGbkCodePage:
            return "windows-936-2000";
        case kBig5CodePage:
            return "windows-950-2000";
        case kUtf8CodePage:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// ICU converters carry conversion state, so each thread keeps its own, opened once.
UConverter* ConverterFor(int codePage) {
    // The map is thread_local, so a converter is used only by the thread that opened it and lives
    // until that thread ends. A failed open is not stored, so later calls retry it.
    thread_local std::map<int, ConverterPtr> converters;
    auto it = converters.find(codePage);
    if (it != converters.end()) {
        return it->second.get();
    }
    const char* name = ConverterName(codePage);
    if (name == nullptr) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Unmappable characters become ? instead of ICU's default substitute, which Utf8ToGbkStrict
    // relies on when it counts ? characters.
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    return converters.emplace(codePage, std::move(converter)).first->second.get();
}

// Cuts the text at the first zero unit, so u"ab\0c" gives ab.
std::u16string_view UnitsOf(std::u16string_view units) {
    const auto zero = units.find(u'\0');
    return zero == std::u16string_view::npos ? units : units.substr(0, zero);
}

// Converts to the converter's code page and stops at the first character it cannot hold.
std::string FromUtf16UntilUnmappable(UConverter* converter, std::u16string_view units) {
    // The converter is shared by the thread. The STOP callback set here is swapped back to
    // SUBSTITUTE afterwards; without that, later FromUtf16 calls would stop at an unmappable
    // character instead of writing ?.
    ucnv_reset(converter);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // The buffer allows two bytes per unit plus one. When a stop occurs, the status is an error,
    // but the bytes written up to that point are kept and returned.
    std::string out(units.size() * 2 + 1, '\0');
    char* target = out.data();
    const UChar* source = units.data();
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source + units.size(),
                     nullptr, true, &status);
    out.resize(std::size_t(target - out.data()));
    UErrorCode restore = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &restore);
    ucnv_reset(converter);
    return out;
}

// The transliterator is opened once per thread. If it fails to open, or any error other than
// overflow occurs, the text comes back unchanged, and empty text skips the call.
std::u16string ToSimplified(std::u16string units) {
    thread_local TransliteratorPtr transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        TransliteratorPtr t(utrans_openU(u"Traditional-Simplified", -1, UTRANS_FORWARD, nullptr, 0,
                                         nullptr, &status));
        return U_FAILURE(status) ? nullptr : std::move(t);
    }();
    if (!transliterator || units.empty()) {
        return units;
    }
    // The mapping may lengthen a text slightly; give it room and retry if it needs more.
    for (std::size_t capacity = units.size() * 2 + 16;; capacity *= 2) {
        // Each attempt starts from a fresh copy, because a pass that overflowed may have written
        // into the buffer.
        std::u16string buffer = units;
        buffer.resize(capacity);
        // length is the text length, capacity is the buffer size, and limit marks the end of the
        // span to transform. ICU updates both length and limit.
        int32_t length = int32_t(units.size());
        int32_t limit = length;
        UErrorCode status = U_ZERO_ERROR;
        utrans_transUChars(transliterator.get(), buffer.data(), &length, int32_t(capacity), 0,
                           &limit, &status);
        // Overflow loops back with the capacity doubled, for example 36, then 72, and so on for a
        // 10-unit text.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(status)) {
            return units;
        }
        buffer.resize(std::size_t(length));
        return buffer;
    }
}

// The UTF-16 unit of every GBK double-byte character (lead << 8 | trail), 0 for byte pairs that
// are none; read once from the converter, so that long texts need no converter call per
// character.
const std::array<char16_t, 0x10000>& GbkPairTable() {
    // The table is built once per process, on the first call, using the calling thread's
    // converter, and its 64K entries are kept on the heap. Lead bytes 0x81 to 0xFE with trail
    // bytes 0x40 to 0xFE are probed. A pair is stored at index lead << 8 | trail only when it
    // decodes to exactly one unit other than U+FFFD. When no converter is available, the table
    // stays all zero, so every non-ASCII byte falls back to the converter.
    static const std::unique_ptr<std::array<char16_t, 0x10000>> table = [] {
        auto pairs = std::make_unique<std::array<char16_t, 0x10000>>();
        pairs->fill(0);
        UConverter* converter = ConverterFor(kGbkCodePage);
        for (unsigned lead = 0x81; converter != nullptr && lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                UChar units[4];
                UErrorCode status = U_ZERO_ERROR;
                ucnv_reset(converter);
                const int32_t length = ucnv_toUChars(converter, units, 4, bytes, 2, &status);
                if (U_SUCCESS(status) && length == 1 && units[0] != 0xFFFD) {
                    (*pairs)[lead << 8 | trail] = units[0];
                }
            }
        }
        return pairs;
    }();
    return *table;
}

std::u16string GbkToUtf16ByConverter(std::string_view source,
                                     std::vector<std::int32_t>& byteOffsets) {
    // byteOffsets always ends up with one entry per unit plus a final one. For empty input, a
    // missing converter or a failed conversion it is just {0}.
    byteOffsets.assign(1, 0);
    UConverter* converter = ConverterFor(kGbkCodePage);
    if (converter == nullptr || source.empty()) {
        return {};
    }
    ucnv_reset(converter);
    // One unit per byte is enough for GBK.
    std::u16string out(source.size(), u'\0');
    byteOffsets.assign(source.size() + 1, 0);
    UChar* target = out.data();
    const char* from = source.data();
    UErrorCode status = U_ZERO_ERROR;
    // ICU writes into byteOffsets, for each unit, the source offset of the character that produced
    // it. The buffer was sized by bytes, and the extra entries are trimmed afterwards.
    ucnv_toUnicode(converter, &target, target + out.size(), &from, from + source.size(),
                   byteOffsets.data(), true, &status);
    ucnv_reset(converter);
    if (U_FAILURE(status)) {
        byteOffsets.assign(1, 0);
        return {};
    }
    const auto length = std::size_t(target - out.data());
    out.resize(length);
    byteOffsets.resize(length + 1);
    // The last entry is the byte length. For ASCII A followed by one pair this gives 0, 1, 3.
    byteOffsets[length] = std::int32_t(source.size());
    return out;
}

}  // namespace

// TextOf cuts the input at its first zero byte before conversion.
std::u16string ToUtf16(std::string_view text, int codePage) {
    const Text source = TextOf(text);
    UConverter* converter = ConverterFor(codePage);
    if (converter == nullptr || source.empty()) {
        return {};
    }
    ucnv_reset(converter);
    // A byte never becomes more than one UTF-16 unit in these code pages.
    std::u16string out(source.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, out.data(), int32_t(out.size()), source.data(),
                                         int32_t(source.size()), &status);
    // Only a real error empties the result. A buffer filled exactly, with no room for a
    // terminator, only warns.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    out.resize(std::size_t(length));
    return out;
}

std::string FromUtf16(std::u16string_view units, int codePage) {
    const std::u16string_view source = UnitsOf(units);
    UConverter* converter = ConverterFor(codePage);
    if (converter == nullptr || source.empty()) {
        return {};
    }
    ucnv_reset(converter);
    // The buffer holds the unit count times the converter's longest byte sequence per unit, so the
    // output always fits.
    std::string out(source.size() * std::size_t(ucnv_getMaxCharSize(converter)), '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                                           source.data(), int32_t(source.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    out.resize(std::size_t(length));
    return TextOf(out);
}

Text Utf8ToGbk(std::string_view utf8) {
    return FromUtf16(ToUtf16(utf8, kUtf8CodePage), kGbkCodePage);
}

// Examples: C0 80 is refused because C0 is outside every lead range. E0 80 80 decodes below 0x800
// and is refused as overlong. ED A0 80 decodes to 0xD800 and is refused as a surrogate. A valid
// lead with too few following bytes also gives 0.
std::size_t Utf8SequenceLength(std::string_view s) {
    if (s.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::optional<Text> Utf8ToGbkStrict(std::string_view utf8, char32_t* refused) {
    const std::string_view source = utf8.substr(0, utf8.find('\0'));
    Text gbk = Utf8ToGbk(source);
    // A character GBK cannot hold becomes "?" (0x3F, never the trail byte of a GBK pair): as
    // many of them out as in means every character had a form.
    if (std::count(gbk.begin(), gbk.end(), '?') == std::count(source.begin(), source.end(), '?')) {
        return gbk;
    }
    if (refused != nullptr) {
        *refused = 0;
        // To name the refused character, each code point is converted on its own, with a surrogate
        // pair counted as one. The first code point that is not itself ? and whose GBK form is
        // just ? is reported. If none is found, *refused stays 0.
        const std::u16string units = ToUtf16(source, kUtf8CodePage);
        for (std::size_t i = 0; i < units.size();) {
            const std::size_t n =
                U16_IS_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1]) ? 2 : 1;
            const std::u16string_view one(units.data() + i, n);
            if (one != u"?" && FromUtf16(one, kGbkCodePage) == "?") {
                *refused = n == 2 ? char32_t(U16_GET_SUPPLEMENTARY(units[i], units[i + 1]))
                                  : char32_t(units[i]);
                break;
            }
            i += n;
        }
    }
    return std::nullopt;
}

Text Big5ToSimplified(std::string_view big5) {
    // The cut step uses the GBK converter directly, so without it the result is empty.
    UConverter* gbk = ConverterFor(kGbkCodePage);
    if (gbk == nullptr) {
        return {};
    }
    // A character that GBK cannot hold ends the text, as a zero byte would.
    const Text traditional = FromUtf16UntilUnmappable(gbk, ToUtf16(big5, kBig5CodePage));
    // traditional holds GBK bytes. They are decoded again, transliterated, and encoded back to
    // GBK.
    return FromUtf16(ToSimplified(ToUtf16(traditional, kGbkCodePage)), kGbkCodePage);
}

// A text never has more units than bytes, so units is sized to the byte count and trimmed to
// length at the end. Conversion stops at the first zero byte.
bool WellFormedGbkToUtf16(std::string_view gbk, std::u16string& units) {
    const std::string_view source = gbk.substr(0, gbk.find('\0'));
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    const std::array<char16_t, 0x10000>& pairs = GbkPairTable();
    units.assign(source.size(), u'\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < source.size();) {
        // Replies are mostly ASCII: take eight such bytes at a time.
        std::uint64_t eight = 0;
        // memcpy reads eight bytes with no alignment needs. The mask keeps the high bit of each
        // byte, so a zero result means all eight bytes are ASCII.
        if (i + 8 <= source.size() &&
            (std::memcpy(&eight, bytes + i, 8), (eight & 0x8080808080808080u) == 0)) {
            for (std::size_t k = 0; k < 8; ++k) {
                units[length + k] = bytes[i + k];
            }
            length += 8;
            i += 8;
        } else if (bytes[i] < 0x80) {
            units[length++] = bytes[i++];
        } else if (i + 1 < source.size() && pairs[bytes[i] << 8 | bytes[i + 1]] != 0) {
            units[length++] = pairs[bytes[i] << 8 | bytes[i + 1]];
            i += 2;
        } else {
            units.clear();
            return false;
        }
    }
    units.resize(length);
    return true;
}

std::u16string GbkToUtf16(std::string_view gbk, std::vector<std::int32_t>& byteOffsets) {
    std::u16string units;
    if (!WellFormedGbkToUtf16(gbk, units)) {
        // Bytes that are no GBK character: the converter decides what they become.
        return GbkToUtf16ByConverter(gbk.substr(0, gbk.find('\0')), byteOffsets);
    }
    // Offsets follow from the unit values alone: a unit below 0x80 came from one byte, any other
    // unit from a pair.
    byteOffsets.resize(units.size() + 1);
    std::int32_t offset = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        byteOffsets[i] = offset;
        offset += units[i] < 0x80 ? 1 : 2;
    }
    byteOffsets[units.size()] = offset;
    return units;
}

// Goes through ToUtf16, so bytes that are not GBK arrive as U+FFFD in the UTF-8 result.
std::string GbkToUtf8(std::string_view gbk) {
    return FromUtf16(ToUtf16(gbk, kGbkCodePage), kUtf8CodePage);
}

}  // namespace tamsel::text
