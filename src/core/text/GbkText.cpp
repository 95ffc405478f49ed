/*
 * Byte-level helpers for GBK strings that walk text one character at a time, where IsLeadByte plus
 * the following byte form one character. Because of this, trail bytes are never matched,
 * case-folded or trimmed as ASCII. Find and FindLast return 1-based positions, with -1 for no
 * match, and the split, replace and extract helpers turn these back into 0-based offsets. Case
 * folding changes only ASCII letters.
 */
#include "core/text/GbkText.h"

namespace tamsel::text {
namespace {

constexpr char ToUpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
constexpr char ToLowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Callers pass an index no larger than text.size(), which keeps the unsigned subtraction from
// wrapping.
bool MatchesAt(std::string_view text, std::size_t index, std::string_view needle, bool ignoreCase) {
    if (text.size() - index < needle.size()) {
        return false;
    }
    if (!ignoreCase) {
        return text.compare(index, needle.size(), needle) == 0;
    }
    // Fold only single-byte characters: a trail byte may look like an ASCII letter.
    for (std::size_t k = 0; k < needle.size(); k += CharLengthAt(needle, k)) {
        if (CharLengthAt(needle, k) == 2) {
            if (text.compare(index + k, 2, needle.substr(k, 2)) != 0) {
                return false;
            }
        } else if (ToUpperChar(text[index + k]) != ToUpperChar(needle[k])) {
            return false;
        }
    }
    return true;
}

template <typename CharMap>
Text MapAsciiLetters(std::string_view text, CharMap map) {
    Text out(text);
    for (std::size_t i = 0; i < out.size(); i += CharLengthAt(out, i)) {
        out[i] = map(out[i]);
    }
    return out;
}

// Byte length of the leading blanks (ASCII or full-width) of `text`.
std::size_t LeadingBlankLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            i += 1;
        } else if (text.substr(i, 2) == kFullWidthSpace) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// Byte length of `text` without its trailing blanks, walking characters from the front so
// that the A1 A1 of a trail byte and a following lead byte is never taken for a blank.
std::size_t LengthWithoutTrailingBlanks(std::string_view text) {
    // end marks the byte just past the last non-blank character, so an all-blank text gives 0.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLengthAt(text, i);
        const std::string_view ch = text.substr(i, len);
        i += len;
        if (ch != " " && ch != kFullWidthSpace) {
            end = i;
        }
    }
    return end;
}

}  // namespace

// A lead byte standing last counts as one byte, so a walk never steps past the end.
std::size_t CharLengthAt(std::string_view text, std::size_t index) {
    if (IsLeadByte(static_cast<unsigned char>(text[index])) && index + 1 < text.size()) {
        return 2;
    }
    return 1;
}

bool StartsCharacter(std::string_view text, std::size_t index) {
    // A byte that is no lead byte always ends a character, so only the run of lead-range bytes
    // right before `index` matters: `index` starts a character when that run has even length.
    std::size_t j = index;
    while (j > 0 && IsLeadByte(static_cast<unsigned char>(text[j - 1]))) {
        --j;
    }
    // Two lead-range bytes right before index give a run of 2, so index starts a character. With
    // three, index sits on a trail byte.
    return (index - j) % 2 == 0;
}

// For A followed by two pairs with maxBytes 3, the walk stops at 3, since the next pair would
// reach 5, and returns A plus the first pair. end cannot reach the text's end, because the text is
// longer than maxBytes.
std::string_view WholeCharPrefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = 0;
    while (end + CharLengthAt(text, end) <= maxBytes) {
        end += CharLengthAt(text, end);
    }
    return text.substr(0, end);
}

// The walk finds where the last character starts. A lead byte standing last forms a one-byte
// character there, and that is the case reported.
bool EndsInLoneLeadByte(std::string_view text) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
        last = i;
    }
    return !text.empty() && CharLengthAt(text, last) == 1 &&
           IsLeadByte(static_cast<unsigned char>(text[last]));
}

bool HasLineBreakOrZero(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

Text TextOf(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return Text(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

// start is 1-based, and any value below 2 searches from the beginning. An empty needle never
// matches. Matches are tried only at character starts, so a match never begins on a trail byte.
int Find(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
    if (needle.empty()) {
        return -1;
    }
    for (std::size_t i = start > 1 ? std::size_t(start - 1) : 0; i < text.size();
         i += CharLengthAt(text, i)) {
        if (MatchesAt(text, i, needle, ignoreCase)) {
            return int(i) + 1;
        }
    }
    return -1;
}

// Every character start is tried and the last hit is kept, so overlapping matches count: aa in aaa
// gives 2.
int FindLast(std::string_view text, std::string_view needle, bool ignoreCase) {
    if (needle.empty()) {
        return -1;
    }
    int last = -1;
    for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) {
        if (MatchesAt(text, i, needle, ignoreCase)) {
            last = int(i) + 1;
        }
    }
    return last;
}

Text ToUpperAscii(std::string_view text) {
    return MapAsciiLetters(text, ToUpperChar);
}
Text ToLowerAscii(std::string_view text) {
    return MapAsciiLetters(text, ToLowerChar);
}

// The sizes must match first, because MatchesAt checks only that b fits in a.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && MatchesAt(a, 0, b, true);
}

Text TrimLeft(std::string_view text) {
    return Text(text.substr(LeadingBlankLength(text)));
}

Text TrimRight(std::string_view text) {
    return Text(text.substr(0, LengthWithoutTrailingBlanks(text)));
}

Text Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

// Empty fields between separators are kept, but a trailing empty field is dropped: a,,b, gives a,
// an empty field and b, while ,a gives an empty field and a.
std::vector<Text> Split(std::string_view text, std::string_view separator) {
    std::vector<Text> parts;
    if (text.empty()) {
        return parts;
    }
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t from = 0;
    for (int pos = Find(text, separator); pos != -1; pos = Find(text, separator, int(from) + 1)) {
        parts.emplace_back(text.substr(from, std::size_t(pos - 1) - from));
        from = std::size_t(pos - 1) + separator.size();
    }
    if (from < text.size()) {
        parts.emplace_back(text.substr(from));
    }
    return parts;
}

Text Join(const std::vector<Text>& parts, std::string_view separator) {
    Text out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

// The search resumes after each replacement, so inserted text is never scanned again: replacing aa
// by a in aaaa gives aa. caseSensitive is inverted into Find's ignoreCase.
Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                bool caseSensitive) {
    if (from.empty()) {
        return Text(text);
    }
    Text out;
    std::size_t copied = 0;
    for (int pos = Find(text, from, 1, !caseSensitive); pos != -1;
         pos = Find(text, from, int(copied) + 1, !caseSensitive)) {
        out.append(text.substr(copied, std::size_t(pos - 1) - copied));
        out.append(to);
        copied = std::size_t(pos - 1) + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

// Gives empty text when the separator is absent or empty, because FindLast returns -1 for an empty
// needle.
Text TextAfterLast(std::string_view text, std::string_view separator) {
    const int pos = FindLast(text, separator);
    if (pos == -1) {
        return {};
    }
    return Text(text.substr(std::size_t(pos - 1) + separator.size()));
}

Text TextAfterLastOrWhole(std::string_view text, std::string_view separator) {
    const int pos = FindLast(text, separator);
    if (pos == -1) {
        return Text(text);
    }
    return Text(text.substr(std::size_t(pos - 1) + separator.size()));
}

// Both markers have the quote marker replaced by a double quote before searching.
Text TextBetween(std::string_view source, std::string_view front, std::string_view back, int start,
                 bool caseSensitive) {
    static constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";  // "#引号"
    const Text frontMarker = ReplaceAll(front, kQuoteMarker, "\"");
    const Text backMarker = ReplaceAll(back, kQuoteMarker, "\"");
    const int frontPos = Find(source, frontMarker, start, !caseSensitive);
    if (frontPos == -1) {
        return {};
    }
    // The back marker is searched only after the end of the front marker. With [ and ] around the
    // value, x[a]y[b] gives a.
    const std::string_view rest = source.substr(std::size_t(frontPos - 1) + frontMarker.size());
    const int backPos = Find(rest, backMarker, start, !caseSensitive);
    if (backPos == -1) {
        return {};
    }
    return Text(rest.substr(0, std::size_t(backPos - 1)));
}

// A start below 1 is treated as 1. The result is everything before the first match at or after
// start, or empty when there is no match.
Text TextBefore(std::string_view text, std::string_view marker, int start, bool ignoreCase) {
    const int pos = Find(text, marker, start < 1 ? 1 : start, ignoreCase);
    if (pos == -1) {
        return {};
    }
    return Text(text.substr(0, std::size_t(pos - 1)));
}

// Bytes 0x21 to 0x7D become A3 followed by the byte with its high bit set, so A (0x41) becomes A3
// C1. A space becomes kFullWidthSpace, ~ becomes its own pair, and other bytes are copied as they
// are.
Text ToFullWidth(std::string_view text) {
    Text out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A pair is copied whole. A lead byte with nothing after it is dropped.
        if (IsLeadByte(c)) {
            if (i + 1 < text.size()) {
                out.append(text.substr(i, 2));
            }
            i += 2;
            continue;
        }
        if (c == ' ') {
            out.append(kFullWidthSpace);
        } else if (c >= 0x21 && c <= 0x7D) {
            out.push_back('\xA3');
            out.push_back(char(c | 0x80));
        } else if (c == '~') {
            out.append("\xA1\xAB");
        } else {
            out.push_back(char(c));
        }
        i += 1;
    }
    return out;
}

}  // namespace tamsel::text
