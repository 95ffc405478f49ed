/*
 * Turns a fetched HTML page into short plain text. PageText picks the code page from a charset
 * name in the first kilobyte and converts the bytes to UTF-8. StripMarkup then drops tags,
 * comments and the bodies of script-like elements, decodes character references and turns block
 * tags into line breaks. A last pass squeezes spaces, drops empty lines and cuts the text at
 * kMaxPageTextLength characters.
 */
#include "updater/PageText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "core/text/CodePage.h"

namespace tamsel::updater {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The code page that the page's first kilobyte names (charset=...), UTF-8 when none is known.
int CodePageOf(std::string_view html) {
    std::string head(html.substr(0, 1024));
    std::transform(head.begin(), head.end(), head.begin(), Lower);
    // Found anywhere in the lower-cased first 1024 bytes, inside a meta tag or not. For example,
    // <meta charset="GB2312"> yields the name gb2312 and so the GBK code page.
    std::size_t at = head.find("charset");
    if (at == std::string::npos) {
        return text::kUtf8CodePage;
    }
    at += 7;
    while (at < head.size() &&
           (head[at] == ' ' || head[at] == '=' || head[at] == '"' || head[at] == '\'')) {
        ++at;
    }
    std::size_t end = at;
    while (end < head.size() && IsNameChar(head[end])) {
        ++end;
    }
    const std::string name = head.substr(at, end - at);
    for (const char* gbk :
         {"gbk", "gb2312", "gb18030", "x-gbk", "cp936", "windows-936", "euc-cn"}) {
        if (name == gbk) {
            return text::kGbkCodePage;
        }
    }
    if (name == "big5" || name == "big5-hkscs" || name == "cp950") {
        return text::kBig5CodePage;
    }
    // Any other name, iso-8859-1 for example, is read as UTF-8.
    return text::kUtf8CodePage;
}

// Encodes one code point in 1 to 4 bytes, chosen by range. U+00A9 gives 0xC2 (0xC0 | 0xA9 >> 6),
// then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Named references outside this table stay as text, the '&' included.
constexpr std::array<std::pair<std::string_view, char32_t>, 21> kEntities = {{
    {"amp", U'&'},   {"lt", U'<'},    {"gt", U'>'},     {"quot", U'"'},   {"apos", U'\''},
    {"nbsp", U' '},  {"copy", U'©'},  {"reg", U'®'},    {"middot", U'·'}, {"bull", U'•'},
    {"mdash", U'—'}, {"ndash", U'–'}, {"hellip", U'…'}, {"ldquo", U'“'},  {"rdquo", U'”'},
    {"lsquo", U'‘'}, {"rsquo", U'’'}, {"laquo", U'«'},  {"raquo", U'»'},  {"times", U'×'},
    {"yen", U'¥'},
}};

// Decodes the character reference at `s[at]` ('&'); its length, or 0 when it is none.
std::size_t Reference(std::string_view s, std::size_t at, std::string& out) {
    // Looked for among the next few characters only, so that a page of ampersands stays linear.
    const std::size_t found = s.substr(at, 12).find(';');
    // found is the offset of ';' from '&', so 1 means "&;" with an empty name. The 12-character
    // window allows a name of at most 10 characters. That also keeps a numeric value within 32
    // bits: '#' and 9 decimal digits, or "#x" and 8 hex digits.
    if (found == std::string_view::npos || found < 2) {
        return 0;
    }
    const std::size_t semicolon = at + found;
    const std::string_view body = s.substr(at + 1, semicolon - at - 1);
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && Lower(body[1]) == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return 0;
        }
        char32_t value = 0;
        for (const char d : digits) {
            int digit = -1;
            if (d >= '0' && d <= '9') {
                digit = d - '0';
            } else if (hex && Lower(d) >= 'a' && Lower(d) <= 'f') {
                digit = Lower(d) - 'a' + 10;
            }
            if (digit < 0) {
                return 0;
            }
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        // Zero, surrogates and values past U+10FFFF become U+FFFD. Control characters become a
        // space, as raw control bytes do in StripMarkup. For example, "&#x41;" appends 'A' and
        // returns 6.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value == 0) {
            value = 0xFFFD;
        } else if (value < 0x20 || value == 0x7F) {
            value = U' ';
        }
        AppendUtf8(out, value);
        return semicolon - at + 1;
    }
    for (const auto& [name, value] : kEntities) {
        if (body == name) {
            AppendUtf8(out, value);
            return semicolon - at + 1;
        }
    }
    return 0;
}

// Where the raw text of a script, style or title element ends: just past its end tag.
std::size_t SkipRawText(std::string_view s, std::size_t from, std::string_view name) {
    for (std::size_t at = s.find("</", from); at != std::string_view::npos;
         at = s.find("</", at + 2)) {
        std::size_t i = 0;
        // The name is compared case-insensitively, so "</SCRIPT>" ends "<script>".
        while (i < name.size() && at + 2 + i < s.size() && Lower(s[at + 2 + i]) == name[i]) {
            ++i;
        }
        if (i == name.size()) {
            const std::size_t close = s.find('>', at);
            return close == std::string_view::npos ? s.size() : close + 1;
        }
    }
    // With no end tag, the rest of the page counts as raw text and is dropped.
    return s.size();
}

bool IsBlock(std::string_view name) {
    constexpr std::string_view kBlocks[] = {
        "p",       "div",    "br",     "li",    "tr",         "table",   "ul",
        "ol",      "dl",     "dt",     "dd",    "blockquote", "pre",     "hr",
        "h1",      "h2",     "h3",     "h4",    "h5",         "h6",      "section",
        "article", "header", "footer", "nav",   "form",       "address", "center",
        "caption", "body",   "main",   "aside", "figure",     "fieldset"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// The page without its markup: blocks as "\n", cells and white space as " ".
std::string StripMarkup(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Comments are checked first, because "<!--" would also match the declaration case below;
        // an unclosed comment drops the rest of the page.
        if (c == '<' && s.compare(i, 4, "<!--") == 0) {
            const std::size_t end = s.find("-->", i + 4);
            i = end == std::string_view::npos ? s.size() : end + 3;
            continue;
        }
        if (c == '<' && i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
            const std::size_t end = s.find('>', i);
            i = end == std::string_view::npos ? s.size() : end + 1;
            continue;
        }
        const bool closing = c == '<' && i + 1 < s.size() && s[i + 1] == '/';
        const std::size_t nameAt = i + (closing ? 2 : 1);
        // A '<' not followed by a letter, after an optional '/', is kept as text, so "a < b"
        // survives.
        if (c == '<' && nameAt < s.size() && IsLetter(s[nameAt])) {
            std::size_t end = nameAt;
            std::string name;
            while (end < s.size() && IsNameChar(s[end])) {
                // Only the first 16 characters are kept, which covers every name compared below;
                // the rest of a longer name is still skipped.
                if (name.size() < 16) {
                    name += Lower(s[end]);
                }
                ++end;
            }
            // To the end of the tag, over quoted attribute values.
            char quote = 0;
            // Tracks quotes so that a '>' inside an attribute value does not end the tag; an
            // unclosed tag takes the rest of the page.
            while (end < s.size() && (quote != 0 || s[end] != '>')) {
                if (quote != 0) {
                    quote = s[end] == quote ? 0 : quote;
                } else if (s[end] == '"' || s[end] == '\'') {
                    quote = s[end];
                }
                ++end;
            }
            i = end < s.size() ? end + 1 : s.size();
            if (!closing && (name == "script" || name == "style" || name == "title" ||
                             name == "template" || name == "noscript")) {
                i = SkipRawText(s, i, name);
            } else if (name == "li" && !closing) {
                out += "\n· ";
            } else if (IsBlock(name)) {
                out += '\n';
            } else if (name == "td" || name == "th") {
                out += ' ';
            }
            continue;
        }
        if (c == '&') {
            if (const std::size_t length = Reference(s, i, out)) {
                i += length;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, the source's line breaks and tabs among them, become spaces, so only
        // block tags make lines.
        out += byte < 0x20 || byte == 0x7F ? ' ' : c;
        ++i;
    }
    return out;
}

}  // namespace

std::string PageText(std::string_view html) {
    std::string bytes(html);
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');  // the conversion ends at a zero byte
    const std::string utf8 =
        text::FromUtf16(text::ToUtf16(bytes, CodePageOf(bytes)), text::kUtf8CodePage);
    const std::string stripped = StripMarkup(utf8);

    // Lines with their runs of spaces squeezed, empty ones dropped; at most the length.
    std::string result;
    std::size_t characters = 0;
    bool space = false;
    bool lineStarted = false;
    for (const char c : stripped) {
        if (c == '\n') {
            // A newline is written only after some text, so empty lines never appear.
            if (lineStarted) {
                result += '\n';
                lineStarted = false;
            }
            space = false;
            continue;
        }
        if (c == ' ') {
            // A space is held pending and written only before the next character on the same line.
            // So leading and trailing spaces vanish, and a run of spaces becomes one.
            space = lineStarted;
            continue;
        }
        // UTF-8 continuation bytes (10xxxxxx) add nothing to the count, so a 3-byte CJK character
        // counts once.
        const bool startsCharacter = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (startsCharacter) {
            // The limit counts a pending space too: with characters one below the limit and a
            // space pending, the text ends at the previous character and "……" follows.
            if (characters + (space ? 1 : 0) >= kMaxPageTextLength) {
                result += "……";
                return result;
            }
            if (space) {
                result += ' ';
                ++characters;
                space = false;
            }
            ++characters;
        }
        result += c;
        lineStarted = true;
    }
    // At most one newline can remain after the last block; it is removed.
    while (!result.empty() && result.back() == '\n') {
        result.pop_back();
    }
    return result;
}

}  // namespace tamsel::updater
