#pragma once
// The text of an INI (profile-string) file, read and edited by the rules of the Windows
// profile-string functions, so that configuration files written there read the same here.
//
//   [Section]        a section header: the name is what stands between "[" and the last "]"
//                    of the line; blanks before "[" are skipped
//   Key=Value        a key line: the key is the text before the first "=", without surrounding
//                    blanks; the value is the rest of the line, without surrounding blanks and,
//                    when it is enclosed in a pair of matching quotes (" or '), without them
//   Key              a line without "=" is a key with an empty value
//   ; remark         a comment; comments and blank lines belong to no key
//
// Section and key names compare without regard to ASCII case, and the first matching section
// and the first matching key in it win. Lines end in LF or CR LF. Bytes are GBK and are never
// converted. An edit changes only the one line it writes (or inserts); every other byte of the
// text stays as it was. Written lines end in CR LF.

#include <optional>
#include <string>
#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::settings {

// The read buffer of the profile-string functions: a value is cut to one byte less.
inline constexpr std::size_t kProfileReadBufferSize = 10240;

// Why a name or value cannot be written: it would break the line structure of the file.
enum class ProfileNameError {
    None,
    EmptySection,  // a section needs a name
    BadSection,    // line break, zero byte or "]" in the section name
    EmptyKey,      // a key needs a name
    BadKey,        // line break, zero byte or "=" in the key, or a key that reads as a
                   // section header or a comment
    BadValue,      // line break or zero byte in the value
};

// Checks the names and value of a write; the names are taken without surrounding blanks.
ProfileNameError CheckProfileEntry(std::string_view section, std::string_view key,
                                   std::string_view value);

class ProfileText {
  public:
    ProfileText() = default;
    explicit ProfileText(std::string bytes) : bytes_(std::move(bytes)) {}

    // The value of `key` in `section`, as the profile-string read gives it (trimmed, unquoted,
    // cut to the read buffer), or nothing when the section or key is missing.
    std::optional<text::Text> Get(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value`: replaces the key's line, or adds the key after the
    // last non-blank line of the section, or adds the section at the end. The caller checks the
    // entry with CheckProfileEntry first; an entry that fails the check is not written and the
    // result is false.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Blanks as the profile-string functions trim them: ASCII white space only.
text::Text TrimProfileBlanks(std::string_view text);

// `value` cut to fit the read buffer (at most kProfileReadBufferSize - 1 bytes), never in the
// middle of a double-byte character.
text::Text CutToReadBuffer(std::string_view value);

}  // namespace tamsel::settings
