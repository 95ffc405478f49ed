#pragma once
// Text helpers for GBK byte strings, the text type of the whole core.
//
// A text is a std::string of GBK (code page 936) bytes. Lengths and positions count bytes and
// positions are 1-based; searches step over a double-byte character as one unit, so a match
// never starts on a trail byte. Case changes and case-insensitive comparisons touch ASCII
// letters only, and never the trail byte of a double-byte character (trail bytes may lie in
// the ASCII letter range). Trimming removes the ASCII space and the full-width space A1 A1.
//
// A byte set is a std::string that may hold zero bytes; TextOf() turns it into a text.

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::text {

using Text = std::string;
using ByteSet = std::string;

inline constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
inline constexpr std::string_view kCrLf = "\r\n";

// A GBK lead byte: the first byte of a double-byte character.
constexpr bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// The value of an ASCII hex digit (0-9, A-F, a-f), or -1 for any other byte.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Appends the byte as two hex digits, with A-F when `upper`, else with a-f.
inline void AppendHexByte(std::string& out, unsigned char byte, bool upper) {
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// Length in bytes of the character that starts at `index` (1 or 2; 1 for a lead byte that
// stands last).
std::size_t CharLengthAt(std::string_view text, std::size_t index);

// Whether a character starts at byte `index` (0-based), as a walk from the start that steps
// over double-byte characters sees it: a match found by a plain byte search counts only there.
bool StartsCharacter(std::string_view text, std::size_t index);

// The longest beginning of the text of at most `maxBytes` bytes made of whole characters.
std::string_view WholeCharPrefix(std::string_view text, std::size_t maxBytes);

// Whether the last byte is a lead byte standing alone: followed by a further byte (a separator,
// a closing bracket or quote) it would read as one double-byte character with it.
bool EndsInLoneLeadByte(std::string_view text);

// Whether the text holds a carriage return, a line feed or a zero byte.
bool HasLineBreakOrZero(std::string_view text);

// The bytes before the first zero byte.
Text TextOf(std::string_view bytes);

// 1-based position of the first occurrence of `needle` at or after `start`, or -1.
// An empty needle is never found. A start below 1 counts as 1.
int Find(std::string_view text, std::string_view needle, int start = 1, bool ignoreCase = false);
// 1-based position of the last occurrence of `needle`, or -1.
int FindLast(std::string_view text, std::string_view needle, bool ignoreCase = false);
inline bool Contains(std::string_view text, std::string_view needle, bool ignoreCase = false) {
    return Find(text, needle, 1, ignoreCase) != -1;
}

Text ToUpperAscii(std::string_view text);
Text ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

Text TrimLeft(std::string_view text);
Text TrimRight(std::string_view text);
Text Trim(std::string_view text);

// The text without the bytes of `blanks` at either end. For ASCII blanks (below 0x40, never the
// trail byte of a double-byte character) a byte search is safe.
constexpr std::string_view TrimView(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Splits at every separator. An empty text gives no parts, and a separator that ends the
// text gives no empty last part ("a\r\nb\r\n" -> a, b); inner empty parts are kept.
std::vector<Text> Split(std::string_view text, std::string_view separator);
Text Join(const std::vector<Text>& parts, std::string_view separator);

// Replaces every occurrence, scanning left to right; replaced text is not searched again.
Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                bool caseSensitive = true);

// The text after the last occurrence of `separator` (case-sensitive), or empty text when it
// does not occur.
Text TextAfterLast(std::string_view text, std::string_view separator);
// The same, but the whole text when `separator` does not occur: the company name of a company
// box text ("S-<name>" or the name alone) is TextAfterLastOrWhole(boxText, "-").
Text TextAfterLastOrWhole(std::string_view text, std::string_view separator);

// The text between the first `front` found from `start` and the next `back`; `back` is looked
// for from `start` again, counted within the rest after `front`. Both searches ignore ASCII case
// unless `caseSensitive`. In either marker "#引号" stands for a double quote. Empty text when
// either marker is missing.
Text TextBetween(std::string_view source, std::string_view front, std::string_view back,
                 int start = 1, bool caseSensitive = false);

// The text from the beginning up to the first `marker` found from `start` (below 1 means 1);
// empty text when the marker is not found.
Text TextBefore(std::string_view text, std::string_view marker, int start = 1,
                bool ignoreCase = false);

// Full-width form, as the company names are shown: a space becomes A1 A1, "!".."}" become A3 and
// (char | 0x80), "~" becomes A1 AB; double-byte characters and other bytes are kept, except a
// lead byte standing last, which is dropped.
Text ToFullWidth(std::string_view text);

}  // namespace tamsel::text
