#pragma once
// Code-page conversion on ICU: UTF-8 (65001), GBK (936), Big5 (950) and UTF-16, plus the
// traditional-to-simplified mapping for Big5 replies.
//
// Input texts end at their first zero byte (or zero unit). Bytes that are not valid in the
// source code page become U+FFFD; a character that the target code page cannot hold becomes
// "?", as the platform's own conversion does. No conversion fails: an unknown code page gives
// empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::text {

inline constexpr int kAnsiCodePage = 0;  // the system's code page, which is GBK here
inline constexpr int kGbkCodePage = 936;
inline constexpr int kBig5CodePage = 950;
inline constexpr int kUtf8CodePage = 65001;

std::u16string ToUtf16(std::string_view text, int codePage = kUtf8CodePage);
std::string FromUtf16(std::u16string_view units, int codePage = kAnsiCodePage);

// FromUtf16(ToUtf16(text, 65001), 936).
Text Utf8ToGbk(std::string_view utf8);

// The length of the UTF-8 sequence that `s` begins with, or 0 when it does not begin with a
// valid one (overlong forms, surrogates and code points above U+10FFFF are not).
std::size_t Utf8SequenceLength(std::string_view s);

// Utf8ToGbk without loss: nothing when a character of `utf8` has no GBK form (it would become
// "?"), and then `refused`, when given, names the first such character (U+FFFD for bytes that
// are not UTF-8).
std::optional<Text> Utf8ToGbkStrict(std::string_view utf8, char32_t* refused = nullptr);

// Big5 to GBK with traditional characters replaced by simplified ones. A character that GBK
// cannot hold ends the text there.
Text Big5ToSimplified(std::string_view big5);

// The gui boundary and the tools: GBK to and from UTF-16 and UTF-8.
inline std::u16string GbkToUtf16(std::string_view gbk) {
    return ToUtf16(gbk, kGbkCodePage);
}
inline Text Utf16ToGbk(std::u16string_view units) {
    return FromUtf16(units, kGbkCodePage);
}
std::string GbkToUtf8(std::string_view gbk);

// GbkToUtf16, also giving for each unit the 0-based byte offset in `gbk` of the character it
// came from, plus one last entry: the byte length of the converted text (up to its first zero).
std::u16string GbkToUtf16(std::string_view gbk, std::vector<std::int32_t>& byteOffsets);

// GbkToUtf16 of a text (up to its first zero byte) made only of ASCII and GBK double-byte
// characters; then each unit below 0x80 stands for one byte and every other unit for two.
// False, with no units, for any other text (stray bytes, a lead byte standing last, 0x80).
bool WellFormedGbkToUtf16(std::string_view gbk, std::u16string& units);

}  // namespace tamsel::text
