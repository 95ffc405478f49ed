/*
 * Implements the JSON quoting and a recursive-descent reader over one string_view. ParseJson
 * builds a Reader, and Parse calls ReadValue, which picks ReadObject, ReadArray, ReadString,
 * Expect or ReadNumber by the first character. All of them share the cursor at_ and the line
 * counter line_. Every failure goes through Fail, which records only the first error and its line
 * and returns false, so each caller unwinds by returning false in turn. NextOrEnd sets closed_,
 * and the object and array loops read it at once, before any nested call can overwrite it.
 */
#include "core/text/Json.h"

#include <cstdint>
#include <cstdio>

#include "core/text/CodePage.h"

namespace tamsel::text {

std::string JsonQuoted(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// A linear scan, so a key repeated later in the object is never returned. The pointer refers into
// members and lasts only as long as that vector is unchanged.
const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const auto& [name, value] : members) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

namespace {

// Encodes a code point in 1 to 4 bytes. For example, U+00E9 gives C3 A9. ReadEscape passes at most
// 0x10FFFF, the largest value a surrogate pair yields.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The value is moved into the result only when no error was recorded. On success, line stays 0
    // because errorLine_ starts at 0.
    JsonParse Parse() {
        JsonParse result;
        SkipBlanks();
        JsonValue value;
        if (ReadValue(value, 0)) {
            SkipBlanks();
            if (at_ < text_.size()) {
                Fail(JsonError::TrailingText);
            }
        }
        result.error = error_;
        result.line = errorLine_;
        if (error_ == JsonError::None) {
            result.value = std::move(value);
        }
        return result;
    }

  private:
    // Only the first error counts, so an inner failure is not replaced by the messages of the
    // callers that unwind after it.
    bool Fail(JsonError error) {
        if (error_ == JsonError::None) {
            error_ = error;
            errorLine_ = line_;
        }
        return false;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    // Peek does no bounds check, so each caller tests AtEnd first.
    char Peek() const { return text_[at_]; }

    // Only LF advances line_, so a CR LF pair counts as one line.
    void SkipBlanks() {
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '\n') {
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++at_;
        }
    }

    bool Expect(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            // At the end of the text, substr(at_) is empty and starts_with is true. "tru" at the
            // end is UnexpectedEnd, while "trx" is UnexpectedCharacter.
            const bool cut = word.starts_with(text_.substr(at_));  // the text ends inside it
            return Fail(cut ? JsonError::UnexpectedEnd : JsonError::UnexpectedCharacter);
        }
        at_ += word.size();
        return true;
    }

    // Containers receive depth + 1 and reject anything above kJsonMaxDepth, so 64 nested levels
    // pass and the 65th fails. Any other first character, such as '}' or ']', reaches ReadNumber,
    // which reports UnexpectedCharacter for it.
    bool ReadValue(JsonValue& value, int depth) {
        if (AtEnd()) {
            return Fail(JsonError::UnexpectedEnd);
        }
        value.line = line_;
        switch (Peek()) {
            case '{':
                return ReadObject(value, depth + 1);
            case '[':
                return ReadArray(value, depth + 1);
            case '"':
                value.kind = JsonValue::Kind::String;
                return ReadString(value.text);
            case 't':
                value.kind = JsonValue::Kind::Boolean;
                value.boolean = true;
                return Expect("true");
            case 'f':
                value.kind = JsonValue::Kind::Boolean;
                return Expect("false");
            case 'n':
                value.kind = JsonValue::Kind::Null;
                return Expect("null");
            default:
                value.kind = JsonValue::Kind::Number;
                return ReadNumber(value.text);
        }
    }

    bool ReadObject(JsonValue& value, int depth) {
        if (depth > kJsonMaxDepth) {
            return Fail(JsonError::TooDeep);
        }
        value.kind = JsonValue::Kind::Object;
        ++at_;  // {
        SkipBlanks();
        if (!AtEnd() && Peek() == '}') {
            ++at_;
            return true;
        }
        // Each round begins right after a comma. A trailing comma before '}' therefore fails the
        // '"' test with UnexpectedCharacter.
        while (true) {
            if (AtEnd()) {
                return Fail(JsonError::UnexpectedEnd);
            }
            if (Peek() != '"') {
                return Fail(JsonError::UnexpectedCharacter);
            }
            std::string key;
            if (!ReadString(key)) {
                return false;
            }
            SkipBlanks();
            if (AtEnd()) {
                return Fail(JsonError::UnexpectedEnd);
            }
            if (Peek() != ':') {
                return Fail(JsonError::UnexpectedCharacter);
            }
            ++at_;
            SkipBlanks();
            JsonValue member;
            // Members keep the object's depth, and only a nested container adds one.
            if (!ReadValue(member, depth)) {
                return false;
            }
            value.members.push_back({std::move(key), std::move(member)});
            if (!NextOrEnd('}')) {
                return false;
            }
            if (closed_) {
                return true;
            }
            SkipBlanks();
        }
    }

    bool ReadArray(JsonValue& value, int depth) {
        if (depth > kJsonMaxDepth) {
            return Fail(JsonError::TooDeep);
        }
        value.kind = JsonValue::Kind::Array;
        ++at_;  // [
        SkipBlanks();
        if (!AtEnd() && Peek() == ']') {
            ++at_;
            return true;
        }
        // In "[1,]" the ']' after the comma reaches ReadValue, which sends it to ReadNumber, and
        // that reports UnexpectedCharacter.
        while (true) {
            JsonValue item;
            if (!ReadValue(item, depth)) {
                return false;
            }
            value.items.push_back(std::move(item));
            if (!NextOrEnd(']')) {
                return false;
            }
            if (closed_) {
                return true;
            }
            SkipBlanks();
        }
    }

    // After a member or item: a comma (closed_ false) or the closing bracket (closed_ true).
    bool NextOrEnd(char close) {
        SkipBlanks();
        if (AtEnd()) {
            return Fail(JsonError::UnexpectedEnd);
        }
        const char c = Peek();
        if (c != ',' && c != close) {
            return Fail(JsonError::UnexpectedCharacter);
        }
        ++at_;
        closed_ = c == close;
        return true;
    }

    bool ReadHex4(std::uint32_t& unit) {
        // at_ never exceeds the text's size here, so the subtraction cannot wrap.
        if (text_.size() - at_ < 4) {
            return Fail(JsonError::UnexpectedEnd);
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            // The cursor moves past each digit as it is read, so on a bad digit at_ already lies
            // beyond it. Only the error matters after that.
            const int digit = HexValue(text_[at_++]);
            if (digit < 0) {
                return Fail(JsonError::BadEscape);
            }
            unit = unit * 16 + std::uint32_t(digit);
        }
        return true;
    }

    static int HexValue(char c) {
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

    bool ReadEscape(std::string& out) {
        if (AtEnd()) {
            return Fail(JsonError::UnexpectedEnd);
        }
        const char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return Fail(JsonError::BadEscape);
        }
        std::uint32_t unit = 0;
        if (!ReadHex4(unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fail(JsonError::BadEscape);  // a low surrogate first
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") {
                return Fail(JsonError::BadEscape);
            }
            at_ += 2;
            if (!ReadHex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return Fail(JsonError::BadEscape);
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
        return true;
    }

    // Called with the cursor on the opening quote. Escapes are decoded, and any other bytes are
    // copied once Utf8SequenceLength accepts their sequence.
    bool ReadString(std::string& out) {
        ++at_;  // "
        while (true) {
            if (AtEnd()) {
                return Fail(JsonError::UnexpectedEnd);
            }
            const char c = Peek();
            if (c == '"') {
                ++at_;
                return true;
            }
            // Only bytes below 0x20 are refused, so 0x7F is accepted.
            if (static_cast<unsigned char>(c) < 0x20) {
                return Fail(JsonError::ControlCharacter);
            }
            if (c == '\\') {
                ++at_;
                if (!ReadEscape(out)) {
                    return false;
                }
                continue;
            }
            const std::size_t n = Utf8SequenceLength(text_.substr(at_));
            if (n == 0) {
                return Fail(JsonError::BadUtf8);
            }
            out.append(text_.substr(at_, n));
            at_ += n;
        }
    }

    // "-x" fails as BadNumber because the sign was consumed, while "x" alone is
    // UnexpectedCharacter. For "01" only "0" is read, and the '1' then fails in NextOrEnd or as
    // TrailingText.
    bool ReadNumber(std::string& out) {
        const std::size_t start = at_;
        auto digits = [&] {
            const std::size_t from = at_;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
                ++at_;
            }
            return at_ > from;
        };
        if (!AtEnd() && Peek() == '-') {
            ++at_;
        }
        if (AtEnd()) {
            return Fail(JsonError::UnexpectedEnd);
        }
        if (Peek() == '0') {
            ++at_;
        } else if (Peek() >= '1' && Peek() <= '9') {
            digits();
        } else {
            return Fail(at_ == start ? JsonError::UnexpectedCharacter : JsonError::BadNumber);
        }
        if (!AtEnd() && Peek() == '.') {
            ++at_;
            if (!digits()) {
                return Fail(JsonError::BadNumber);
            }
        }
        // The exponent allows one optional sign and requires digits, so "1e" and "1e+" are
        // BadNumber.
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++at_;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
                ++at_;
            }
            if (!digits()) {
                return Fail(JsonError::BadNumber);
            }
        }
        // The number is kept as its source text, for example "1.5e+3", with no conversion or range
        // check.
        out.assign(text_.substr(start, at_ - start));
        return true;
    }

    // The view is not owned, so the parsed text must outlive the Reader. Strings are copied out of
    // it into values.
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1;
    // Valid only right after a successful NextOrEnd.
    bool closed_ = false;
    JsonError error_ = JsonError::None;
    int errorLine_ = 0;
};

}  // namespace

// The Reader lives only for this call, and the result holds its own copies of every string.
JsonParse ParseJson(std::string_view utf8) {
    return Reader(utf8).Parse();
}

}  // namespace tamsel::text
