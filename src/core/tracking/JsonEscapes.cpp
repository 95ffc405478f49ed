#include "core/tracking/JsonEscapes.h"

#include <string>

#include "core/text/CodePage.h"
#include "core/text/GbkText.h"

namespace tamsel::tracking {
namespace {

// The unit of the \uXXXX escape at `at` (pointing at the backslash), or -1 when there is none.
int EscapedUnitAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = text::HexDigitValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

constexpr bool IsHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Characters a trace text may not hold as they are.
char16_t Storable(char16_t unit) {
    return (unit == u'\r' || unit == u'\n' || unit == 0) ? u' ' : unit;
}

char SimpleEscape(char c) {
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
        case 'r':
            return ' ';  // see Storable
        case 't':
            return '\t';
        default:
            return 0;
    }
}

}  // namespace

text::Text DecodeJsonEscapes(std::string_view gbk) {
    if (gbk.find('\\') == std::string_view::npos) {
        return text::Text(gbk);
    }
    text::Text decoded;
    decoded.reserve(gbk.size());
    // Consecutive \u escapes are converted together: one conversion per run, not per character.
    std::u16string units;
    const auto flush = [&] {
        if (!units.empty()) {
            decoded += text::FromUtf16(units, text::kGbkCodePage);
            units.clear();
        }
    };
    std::size_t i = 0;
    while (i < gbk.size()) {
        const int unit = EscapedUnitAt(gbk, i);
        if (unit >= 0) {
            i += 6;
            if (IsHighSurrogate(unit)) {
                const int low = EscapedUnitAt(gbk, i);
                if (IsLowSurrogate(low)) {
                    units += char16_t(unit);
                    units += char16_t(low);
                    i += 6;
                    continue;
                }
                units += u'?';
            } else if (IsLowSurrogate(unit)) {
                units += u'?';
            } else {
                units += Storable(char16_t(unit));
            }
            continue;
        }
        flush();
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c == '\\' && i + 1 < gbk.size()) {
            if (const char plain = SimpleEscape(gbk[i + 1]); plain != 0) {
                decoded += plain;
                i += 2;
                continue;
            }
        }
        // Because each step starts at a character's first byte, a GBK trail byte equal to a
        // backslash is copied with its lead and never taken for an escape.
        const std::size_t length = text::CharLengthAt(gbk, i);
        decoded.append(gbk.substr(i, length));
        i += length;
    }
    flush();
    return decoded;
}

}  // namespace tamsel::tracking
