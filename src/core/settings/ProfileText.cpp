#include "core/settings/ProfileText.h"

namespace tamsel::settings {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kLineEnd = "\r\n";

// One line of the text: [begin, contentEnd) is its content without LF or CR LF, and `end` is
// where the next line begins (equal to contentEnd for a last line without a line end).
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

Line LineAt(std::string_view bytes, std::size_t begin) {
    Line line{begin, bytes.size(), bytes.size()};
    const auto lf = bytes.find('\n', begin);
    if (lf != std::string_view::npos) {
        line.end = lf + 1;
        line.contentEnd = (lf > begin && bytes[lf - 1] == '\r') ? lf - 1 : lf;
    }
    return line;
}

enum class LineKind { Blank, Comment, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string_view name;    // section or key name
    std::string_view value;   // key value, trimmed but still quoted
    std::size_t nameEnd = 0;  // offset in the line's content just after the key name
};

std::string_view TrimView(std::string_view text) {
    return text::TrimView(text, kBlanks);
}

ParsedLine Parse(std::string_view content) {
    ParsedLine parsed;
    const auto first = content.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return parsed;
    }
    const std::string_view rest = content.substr(first);
    if (rest.front() == ';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (rest.front() == '[') {
        // The last "]" of the line closes the name; searched by characters, since "]" can be
        // the trail byte of a double-byte character.
        const int close = text::FindLast(rest, "]");
        if (close > 1) {
            parsed.kind = LineKind::Section;
            parsed.name = rest.substr(1, std::size_t(close) - 2);
            return parsed;
        }
    }
    // "=" cannot be a trail byte, so a byte search is safe here.
    parsed.kind = LineKind::Key;
    const auto equals = rest.find('=');
    parsed.name = TrimView(rest.substr(0, equals));
    parsed.nameEnd = first + parsed.name.size();
    if (equals != std::string_view::npos) {
        parsed.value = TrimView(rest.substr(equals + 1));
    }
    return parsed;
}

text::Text Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return text::Text(value);
}

// Where a section lies: its header line, and the last non-blank line before the next header.
struct SectionPlace {
    bool found = false;
    Line header;
    Line lastNonBlank;
    std::optional<Line> keyLine;  // the first line of the wanted key, when present
    std::size_t keyNameEnd = 0;
};

SectionPlace FindSection(std::string_view bytes, std::string_view section, std::string_view key) {
    SectionPlace place;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Line line = LineAt(bytes, pos);
        pos = line.end;
        const ParsedLine parsed = Parse(bytes.substr(line.begin, line.contentEnd - line.begin));
        if (parsed.kind == LineKind::Section) {
            if (place.found) {
                break;  // only the first matching section counts
            }
            if (text::EqualsIgnoreCase(parsed.name, section)) {
                place.found = true;
                place.header = line;
                place.lastNonBlank = line;
            }
            continue;
        }
        if (!place.found) {
            continue;
        }
        if (parsed.kind != LineKind::Blank) {
            place.lastNonBlank = line;
        }
        if (parsed.kind == LineKind::Key && !place.keyLine &&
            text::EqualsIgnoreCase(parsed.name, key)) {
            place.keyLine = line;
            place.keyNameEnd = line.begin + parsed.nameEnd;
        }
    }
    return place;
}

}  // namespace

text::Text TrimProfileBlanks(std::string_view text) {
    return text::Text(TrimView(text));
}

text::Text CutToReadBuffer(std::string_view value) {
    return text::Text(text::WholeCharPrefix(value, kProfileReadBufferSize - 1));
}

ProfileNameError CheckProfileEntry(std::string_view section, std::string_view key,
                                   std::string_view value) {
    section = TrimView(section);
    key = TrimView(key);
    if (section.empty()) {
        return ProfileNameError::EmptySection;
    }
    if (text::HasLineBreakOrZero(section) || text::EndsInLoneLeadByte(section)) {
        return ProfileNameError::BadSection;
    }
    if (key.empty()) {
        return ProfileNameError::EmptyKey;
    }
    if (text::HasLineBreakOrZero(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';') {
        return ProfileNameError::BadKey;
    }
    if (text::HasLineBreakOrZero(value)) {
        return ProfileNameError::BadValue;
    }
    return ProfileNameError::None;
}

std::optional<text::Text> ProfileText::Get(std::string_view section, std::string_view key) const {
    const SectionPlace place = FindSection(bytes_, TrimView(section), TrimView(key));
    if (!place.keyLine) {
        return std::nullopt;
    }
    const Line& line = *place.keyLine;
    const ParsedLine parsed =
        Parse(std::string_view(bytes_).substr(line.begin, line.contentEnd - line.begin));
    return CutToReadBuffer(Unquote(parsed.value));
}

bool ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (CheckProfileEntry(section, key, value) != ProfileNameError::None) {
        return false;
    }
    section = TrimView(section);
    key = TrimView(key);
    const SectionPlace place = FindSection(bytes_, section, key);
    if (place.keyLine) {
        // Keep the line's indentation and the key as it is spelled there.
        const Line& line = *place.keyLine;
        text::Text replacement = bytes_.substr(line.begin, place.keyNameEnd - line.begin);
        replacement.append("=").append(value).append(kLineEnd);
        bytes_.replace(line.begin, line.end - line.begin, replacement);
        return true;
    }
    text::Text added;
    std::size_t at = bytes_.size();
    if (place.found) {
        at = place.lastNonBlank.end;
        if (place.lastNonBlank.end == place.lastNonBlank.contentEnd) {
            added.append(kLineEnd);  // that line was the last one, without a line end
        }
    } else {
        if (!bytes_.empty() && bytes_.back() != '\n') {
            added.append(kLineEnd);
        }
        added.append("[").append(section).append("]").append(kLineEnd);
    }
    added.append(key).append("=").append(value).append(kLineEnd);
    bytes_.insert(at, added);
    return true;
}

}  // namespace tamsel::settings
