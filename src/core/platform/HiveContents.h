#pragma once
// The keys and values of the registry hive, and their text form.
//
// The hive is a file in the REGEDIT4 form, so that a person can read and edit it:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\AppEvents\Schemes\Apps\Explorer\Navigating\.Current]
//   @=hex(2):43,3a,5c,61,2e,77,61,76
//   "Volume"=hex(4):50,00,00,00
//
// - The first line that is not blank is "REGEDIT4"; a file without it is not a hive (an empty or
//   blank file is an empty hive). A UTF-8 byte-order mark before it is skipped.
// - A section "[root\key\...]" names a key by its full path; the keys above it exist too. Every
//   key is written as a section of its own, parents before children, so empty keys survive.
//   The root keys always exist; a root gets a section only when it holds values.
// - A value line is a name, "=", and the data. The name is "@" for the key's default value or
//   a quoted text in which \" and \\ stand for " and \. The data is written as "hex(N):" with
//   the type N in hexadecimal and the bytes as two hex digits each, separated by commas; long
//   lines go on after a backslash at the end of the line, on a line indented by two spaces.
// - Read leniently, as a hand edit may leave them: "hex:" (type 3), "dword:" and up to 8 hex
//   digits (type 4), a quoted string (type 1, stored with its terminating zero byte as the
//   registry editor stores it), lines ending in CR LF or LF, blanks around the parts.
// - Lines starting with ";" are comments. They are kept with what follows them: a value line
//   or a section (written right before it again), or the end of the file; a comment line never
//   goes on in the next line. A comment whose value or key is deleted moves on to what follows.
// - Lines that fit none of these (and deletions "[-key]", "name"=-) are not read and are gone
//   when the hive is next written; so are values before the first section and under a section
//   whose path is not a valid key path, and the earlier of two values of the same name. Parse
//   counts them (RegistryHive keeps a copy of such a file before it writes it).
// - Names are GBK bytes as the program gives them. Key and value names are compared ignoring
//   ASCII case; a key or value named twice is one (the later value wins).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::platform {

// A key's place: the root's name, then the name of each key on the way down.
using HiveKeyPath = std::vector<text::Text>;

struct HiveValue {
    text::Text name;  // empty for the key's default value
    std::uint32_t type = 0;
    text::ByteSet data;
    bool operator==(const HiveValue&) const = default;
};

// The data of a number value (DWORD): its four bytes, least significant first.
inline text::ByteSet NumberData(std::uint32_t number) {
    text::ByteSet bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(char((number >> (8 * i)) & 0xFF));
    }
    return bytes;
}

class HiveContents {
  public:
    // The longest key name, as the registry allows.
    static constexpr std::size_t kMaxNameBytes = 255;
    // Larger files are not taken for a hive.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

    // The contents of a hive file; nothing when the bytes are not a hive. `droppedLines`, when
    // given, receives the number of lines that were not read (see above).
    static std::optional<HiveContents> Parse(std::string_view bytes,
                                             std::size_t* droppedLines = nullptr);
    // The text form, which Parse reads back to the same contents.
    std::string Format() const;

    // Whether a name can be stored as a key name (1 to 255 bytes, no backslash) or a value name
    // (any length). Neither may hold a line break or end in a GBK lead byte.
    static bool IsValidKeyName(std::string_view name);
    static bool IsValidValueName(std::string_view name);

    // A path of one name is a root, which always exists.
    bool HasKey(const HiveKeyPath& path) const;
    // Makes the key and the missing keys above it; false when a name cannot be stored.
    bool CreateKey(const HiveKeyPath& path);
    // Removes a key without subkeys; false when it is missing, has subkeys or is a root.
    bool DeleteKey(const HiveKeyPath& path);
    // The names of the keys right below, sorted as the registry lists them (ASCII case ignored).
    std::vector<text::Text> SubkeyNames(const HiveKeyPath& path) const;

    // The key's values in the order they were made; empty when the key is missing.
    std::vector<HiveValue> Values(const HiveKeyPath& path) const;
    const HiveValue* FindValue(const HiveKeyPath& path, std::string_view name) const;
    // Sets a value of an existing key, replacing one of the same name; false when the key is
    // missing or the name cannot be stored.
    bool SetValue(const HiveKeyPath& path, HiveValue value);
    bool DeleteValue(const HiveKeyPath& path, std::string_view name);

    bool operator==(const HiveContents&) const = default;

  private:
    using Comments = std::vector<text::Text>;

    struct Key {
        HiveKeyPath path;
        std::vector<HiveValue> values;
        // The place of each value by its upper-case name, so that a large key reads quickly.
        std::unordered_map<text::Text, std::size_t> places;
        // The comment lines before the key's section, and those before each value (one list
        // per value, in the order of `values`).
        Comments comments;
        std::vector<Comments> valueComments;
        bool operator==(const Key& other) const {
            return path == other.path && values == other.values && comments == other.comments &&
                   valueComments == other.valueComments;
        }
        const HiveValue* Find(std::string_view name) const;
        void Set(HiveValue value);
        // The comments of the erased value go to the next value; those of the last one are
        // appended to `orphans`.
        bool Erase(std::string_view name, Comments& orphans);
    };

    Key* Find(const HiveKeyPath& path);
    const Key* Find(const HiveKeyPath& path) const;
    // The key, made (with the keys above it) when missing; nullptr when it cannot be.
    Key* Make(const HiveKeyPath& path);
    // Removes keys_[index]; its comments and `orphans` go to what follows it.
    void EraseKey(std::size_t index, Comments orphans);
    // Puts `comments` before what follows keys_[index - 1]: the key now at `index`, or the end.
    void PassOn(std::size_t index, Comments comments);
    // Hands the pending comments to the key's section, or to its value named `name`. Comments
    // before a root's section stay pending, for what follows.
    void Attach(const HiveKeyPath& path, const text::Text* name, Comments& pending);
    // False when the line was not read as a value.
    bool ParseLine(std::string_view line, const HiveKeyPath& section, Comments& pending);

    std::vector<Key> keys_;
    // The comment lines after the last key.
    Comments trailingComments_;
};

// Splits "root\a\b" into its names; an empty name anywhere makes it no path.
std::optional<HiveKeyPath> SplitKeyPath(std::string_view text);

}  // namespace tamsel::platform
