// The text form of the hive: reading it leniently, writing it in one fixed form.
#include <cstdio>
#include <utility>

#include "core/platform/HiveContents.h"
#include "core/text/GbkText.h"

namespace tamsel::platform {
namespace {

// Parse compares the first non-blank line with this ignoring ASCII case, so "regedit4" is also
// taken; Format always writes it exactly as here.
constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kWrapColumn = 77;  // a wrapped line ends by column 80 with ",\"
// The three types the lenient forms stand for: "hex:" reads as 3, "dword:" as 4 and a quoted text
// as 1. Format writes every type as hex(N), so a value read as "ab" comes back as hex(1):61,62,00.
constexpr std::uint32_t kBinary = 3;
constexpr std::uint32_t kNumber = 4;
constexpr std::uint32_t kString = 1;

// The carriage return counts as a blank, so a line ending in CR LF loses its CR here and reads
// like one ending in LF.
std::string_view TrimBlanks(std::string_view s) {
    return text::TrimView(s, " \t\r");
}

// 1 to `maxDigits` hex digits, the whole of `s`.
std::optional<std::uint32_t> ParseHex(std::string_view s, std::size_t maxDigits) {
    // Callers pass 2 for a byte and 8 for a number or a type; eight hex digits fit in 32 bits, so
    // the sum below cannot overflow. For example "1f" gives 1*16+15 = 31, and "" or "123" with
    // maxDigits 2 give nothing.
    if (s.empty() || s.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : s) {
        const int digit = text::HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + std::uint32_t(digit);
    }
    return value;
}

// A quoted text with \" and \\ escaped, stepping over double-byte characters as the reader does.
void AppendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    // A two-byte character is copied whole, so a second byte that equals a quote or a backslash is
    // not escaped; TakeQuoted copies such pairs unread, which keeps the two in step.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = text::CharLengthAt(s, i);
        if (length == 1 && (s[i] == '"' || s[i] == '\\')) {
            out.push_back('\\');
        }
        out.append(s.substr(i, length));
        i += length;
    }
    out.push_back('"');
}

// Reads a quoted text at the front of `s` (which starts with the quote) and removes it.
std::optional<text::Text> TakeQuoted(std::string_view& s) {
    text::Text out;
    // Index 0 is the opening quote, which the caller has already seen.
    std::size_t i = 1;
    while (i < s.size()) {
        const std::size_t length = text::CharLengthAt(s, i);
        if (length == 2) {
            out.append(s.substr(i, 2));
        } else if (s[i] == '"') {
            // Everything up to and including the closing quote is removed, leaving the rest (for
            // ParseLine, the "=" and the data) in `s`.
            s.remove_prefix(i + 1);
            return out;
        } else if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
            out.push_back(s[i + 1]);
            i += 1;
        } else {
            out.push_back(s[i]);
        }
        i += length;
    }
    // A quote that never closes makes the whole value line unreadable.
    return std::nullopt;  // no closing quote
}

// "aa,bb,..." (blanks allowed, a trailing comma too).
std::optional<text::ByteSet> ParseByteList(std::string_view s) {
    text::ByteSet bytes;
    s = TrimBlanks(s);
    // For " 0a, ff ," the tokens are "0a" and "ff"; after the last comma nothing is left and the
    // loop ends, which is why a trailing comma is accepted. An empty list gives no bytes, but an
    // empty token in the middle, as in "0a,,ff", fails ParseHex.
    while (!s.empty()) {
        const std::size_t comma = s.find(',');
        const std::string_view token = TrimBlanks(s.substr(0, comma));
        const auto byte = ParseHex(token, 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(char(*byte));
        if (comma == std::string_view::npos) {
            break;
        }
        s = TrimBlanks(s.substr(comma + 1));
    }
    return bytes;
}

// The data after "=": its type and bytes.
std::optional<HiveValue> ParseData(std::string_view s) {
    HiveValue value;
    // Anything other than blanks after the closing quote rejects the line. The zero byte is added
    // so that "ab" is stored as 61 62 00.
    if (s.starts_with('"')) {
        auto text = TakeQuoted(s);
        if (!text || !TrimBlanks(s).empty()) {
            return std::nullopt;
        }
        value.type = kString;
        value.data = *text + '\0';
        return value;
    }
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // The kind is lowered, so "DWORD:" and "Hex(2):" are read too.
    const std::string kind = text::ToLowerAscii(TrimBlanks(s.substr(0, colon)));
    const std::string_view rest = s.substr(colon + 1);
    if (kind == "dword") {
        // For example "dword:50" gives type 4 with the bytes 50 00 00 00.
        const auto number = ParseHex(TrimBlanks(rest), 8);
        if (!number) {
            return std::nullopt;
        }
        value.type = kNumber;
        value.data = NumberData(*number);
        return value;
    }
    if (kind == "hex") {
        value.type = kBinary;
    } else if (kind.starts_with("hex(") && kind.ends_with(')')) {
        // The text between "hex(" (4 bytes) and ")" (1 byte) is the type, so "hex(2)" gives "2";
        // "hex()" leaves nothing and fails.
        const auto type = ParseHex(std::string_view(kind).substr(4, kind.size() - 5), 8);
        if (!type) {
            return std::nullopt;
        }
        value.type = *type;
    } else {
        return std::nullopt;
    }
    auto bytes = ParseByteList(rest);
    if (!bytes) {
        return std::nullopt;
    }
    value.data = std::move(*bytes);
    return value;
}

void AppendHexData(std::string& out, const HiveValue& value) {
    char type[16];
    // The type is written in hex without padding, so type 11 appears as "hex(b):".
    const int n = std::snprintf(type, sizeof type, "hex(%x):", unsigned(value.type));
    out.append(type, std::size_t(n));
    // The column counts the bytes since the last line break. `out` always holds at least the
    // header's line break, because only Format calls this and it writes the header first.
    std::size_t column = out.size() - out.rfind('\n') - 1;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        // Each byte takes three columns with its comma; the last one takes two because it has no
        // comma.
        const std::size_t width = i + 1 < value.data.size() ? 3 : 2;
        // The line is wrapped only before a byte after the first, so "hex(N):" is never left alone
        // on its line. The two spaces that start the next line put the column at 2; Parse trims
        // them away when it joins the lines. A value with no bytes is written as a bare "hex(N):",
        // which ParseByteList reads back as empty.
        if (column + width > kWrapColumn && i > 0) {
            out.append("\\\n  ");
            column = 2;
        }
        text::AppendHexByte(out, static_cast<unsigned char>(value.data[i]), false);
        if (width == 3) {
            out.push_back(',');
        }
        column += width;
    }
}

}  // namespace

std::optional<HiveContents> HiveContents::Parse(std::string_view bytes, std::size_t* droppedLines) {
    // Input over 64 MiB is refused as a whole, not partly read.
    if (bytes.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    std::size_t dropped = 0;
    Comments pending;  // comment lines waiting for what follows them
    // The mark is skipped only at the very start of the input.
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    // If the input holds only blanks, the header is never looked for and the empty contents are
    // returned.
    HiveContents contents;
    bool headerSeen = false;
    std::optional<HiveKeyPath> section;
    std::string line;
    while (!bytes.empty() || !line.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        // The last piece, which has no LF after it, is consumed whole.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Each continuation piece is trimmed, which drops the two-space indent of a wrapped hex
        // line; the first piece is trimmed later as part of the whole line.
        line.append(line.empty() ? piece : TrimBlanks(piece));
        // A line ending in a backslash goes on in the next one, unless it is a comment.
        const std::string_view trimmed = TrimBlanks(line);
        // "@=hex(2):43,\" followed by "  3a" becomes "@=hex(2):43,3a". A backslash on the last
        // line, or on a comment, is kept as it is.
        if (trimmed.ends_with('\\') && !bytes.empty() && !trimmed.starts_with(';')) {
            line.assign(trimmed.substr(0, trimmed.size() - 1));
            continue;
        }
        const std::string whole = std::move(line);
        line.clear();
        const std::string_view content = TrimBlanks(whole);
        if (content.empty()) {
            continue;
        }
        if (!headerSeen) {
            // A first non-blank line other than the header rejects the whole input, not just that
            // line.
            if (!text::EqualsIgnoreCase(content, kHeader)) {
                return std::nullopt;
            }
            headerSeen = true;
            continue;
        }
        if (content.front() == ';') {
            pending.emplace_back(content);
            continue;
        }
        if (content.front() == '[') {
            // A new section ends the previous one even when it cannot be read itself, so the
            // values under it are dropped instead of being added to the earlier key.
            section.reset();
            // The size check guarantees that content[1] exists. "[-key]" deletions are refused
            // here and counted as dropped.
            if (content.size() >= 2 && content.back() == ']' && content[1] != '-') {
                auto path = SplitKeyPath(content.substr(1, content.size() - 2));
                if (path && contents.CreateKey(*path)) {
                    section = std::move(path);
                    // Comments before a root's section stay pending, so they move on to what
                    // follows it.
                    contents.Attach(*section, nullptr, pending);
                }
            }
            dropped += section ? 0 : 1;
            continue;
        }
        // A value line before any section is counted as dropped, as is a line ParseLine refuses,
        // including a second value of the same name.
        if (!section || !contents.ParseLine(content, *section, pending)) {
            ++dropped;
        }
    }
    // Comments with nothing after them belong to the end of the file.
    contents.trailingComments_ = std::move(pending);
    if (droppedLines != nullptr) {
        *droppedLines = dropped;
    }
    return contents;
}

// Reads one value line into the key `section` (which Parse has already made) and gives it the
// pending comments.
bool HiveContents::ParseLine(std::string_view line, const HiveKeyPath& section, Comments& pending) {
    HiveValue value;
    // "@" stands for the default value, whose name stays empty.
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (line.front() == '"') {
        auto name = TakeQuoted(line);
        if (!name) {
            return false;
        }
        value.name = std::move(*name);
    } else {
        return false;
    }
    // Blanks are allowed on either side of "=".
    line = TrimBlanks(line);
    if (!line.starts_with('=')) {
        return false;
    }
    auto data = ParseData(TrimBlanks(line.substr(1)));
    if (!data) {
        return false;
    }
    value.type = data->type;
    value.data = std::move(data->data);
    // A name given twice is one value, the later; the earlier line is not kept.
    const bool again = FindValue(section, value.name) != nullptr;
    const text::Text name = value.name;
    // SetValue refuses a name that cannot be stored, and the line then counts as dropped.
    if (!SetValue(section, std::move(value))) {
        return false;
    }
    // The later value keeps the pending comments even when its name is a repeat.
    Attach(section, &name, pending);
    // For a repeat the new value is stored, but false makes Parse count one dropped line, standing
    // for the earlier value it replaced.
    return !again;
}

std::string HiveContents::Format() const {
    std::string out(kHeader);
    out.push_back('\n');
    const auto appendComments = [&out](const Comments& comments) {
        for (const text::Text& comment : comments) {
            out.append(comment).push_back('\n');
        }
    };
    for (const Key& key : keys_) {
        out.push_back('\n');
        // Each section is preceded by a blank line and the comments that came before it.
        appendComments(key.comments);
        out.push_back('[');
        for (std::size_t i = 0; i < key.path.size(); ++i) {
            // The names are joined with backslashes, the separator SplitKeyPath splits on when the
            // section is read back.
            out.append(i == 0 ? "" : "\\").append(key.path[i]);
        }
        out.append("]\n");
        for (std::size_t v = 0; v < key.values.size(); ++v) {
            const HiveValue& value = key.values[v];
            // valueComments runs in step with values, so index v holds the comments of values[v].
            appendComments(key.valueComments[v]);
            if (value.name.empty()) {
                out.push_back('@');
            } else {
                AppendQuoted(out, value.name);
            }
            out.push_back('=');
            // Every value is written in the hex(N) form, so the text does not depend on how the
            // value was first read.
            AppendHexData(out, value);
            out.push_back('\n');
        }
    }
    if (!trailingComments_.empty()) {
        out.push_back('\n');
        appendComments(trailingComments_);
    }
    return out;
}

}  // namespace tamsel::platform
