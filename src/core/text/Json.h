#pragma once
// JSON texts (RFC 8259), UTF-8: a string written as a JSON string, and a reader that keeps the
// line each value begins on, so that whoever checks a document's shape can say where it is
// wrong.
//
// The reader takes exactly one value with blanks around it. Strings must be valid UTF-8 and
// hold no raw control character; \u escapes are decoded, a surrogate pair into one character,
// a lone surrogate is an error. Numbers keep their text. Objects keep their members in order,
// a repeated key included. Nesting deeper than kJsonMaxDepth is refused, so that no input
// runs the reader out of stack.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::text {

inline constexpr int kJsonMaxDepth = 64;

// `utf8` as a JSON string in double quotes: '"', '\', LF, CR and TAB escaped as \" \\ \n \r
// \t, the other control characters below 0x20 as \u00xx (lower-case hex); every other byte
// as it is.
std::string JsonQuoted(std::string_view utf8);

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    int line = 0;                     // 1-based line of the value's first character
    bool boolean = false;             // Boolean
    std::string text;                 // String: the decoded UTF-8; Number: its text
    std::vector<JsonValue> items;     // Array
    std::vector<JsonMember> members;  // Object, in order

    // The first member named `key`; null when there is none.
    const JsonValue* Find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

enum class JsonError {
    None,
    UnexpectedEnd,        // the text ends inside a value
    UnexpectedCharacter,  // a character that cannot stand here
    ControlCharacter,     // a raw control character inside a string
    BadEscape,            // an unknown escape, a bad \u or a lone surrogate
    BadUtf8,              // bytes that are not UTF-8
    BadNumber,            // a number not in JSON's form
    TrailingText,         // something after the value
    TooDeep,              // nesting deeper than kJsonMaxDepth
};

struct JsonParse {
    std::optional<JsonValue> value;  // none when there is an error
    JsonError error = JsonError::None;
    int line = 0;  // where the error is
};

JsonParse ParseJson(std::string_view utf8);

}  // namespace tamsel::text
