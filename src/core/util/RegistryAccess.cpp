/*
 * Reads and changes registry-style keys and values kept in a hive file, addressed by path texts
 * that begin with one of four root names such as HKEY_CURRENT_USER. Locate turns a path into a
 * HiveKeyPath whose first element is the root name. Reads go through ReadKey, which keeps the
 * hive's contents only when the key exists. Writes go through hive_.Update with a callback that
 * reports Changed, Unchanged or Refused. The typed Read and Write methods set a type and convert
 * data around ReadValue and WriteValue.
 */
#include "core/util/RegistryAccess.h"

#include <array>
#include <string>
#include <utility>

namespace tamsel::util {
namespace {

using platform::HiveChange;
using platform::HiveContents;
using platform::HiveKeyPath;
using platform::HiveValue;

struct Root {
    std::string_view name;
    std::uint32_t key;
};
constexpr std::array<Root, 4> kRoots{{
    {"HKEY_CLASSES_ROOT", 0x80000000},
    {"HKEY_CURRENT_USER", 0x80000001},
    {"HKEY_LOCAL_MACHINE", 0x80000002},
    {"HKEY_USERS", 0x80000003},
}};

// Root names are matched exactly, case included; any other name gives 0, which callers take as no
// such root.
std::uint32_t RootKeyOf(std::string_view name) {
    for (const Root& root : kRoots) {
        if (root.name == name) {
            return root.key;
        }
    }
    return 0;
}

// The text before the type number, GBK.
std::string_view TypeTextFront(int type) {
    // A type not listed here gets empty text, which makes DescribeValueType return empty text.
    switch (type) {
        case RegistryAccess::kNone:  // 字节集，值为：
            return "REG_NONE - \xD7\xD6\xBD\xDA\xBC\xAF\xA3\xAC\xD6\xB5\xCE\xAA\xA3\xBA";
        case RegistryAccess::kString:  // 字符串值，值为：
            return "REG_SZ - \xD7\xD6\xB7\xFB\xB4\xAE\xD6\xB5\xA3\xAC\xD6\xB5\xCE\xAA\xA3\xBA";
        case RegistryAccess::kExpandString:  // 可扩充字符串值，值为：
            return "REG_REG_EXPAND_SZ - \xBF\xC9\xC0\xA9\xB3\xE4\xD7\xD6\xB7\xFB\xB4\xAE\xD6\xB5"
                   "\xA3\xAC\xD6\xB5\xCE\xAA\xA3\xBA";
        case RegistryAccess::kBinary:  // 二进制，值为：
            return "REG_BINARY - \xB6\xFE\xBD\xF8\xD6\xC6\xA3\xAC\xD6\xB5\xCE\xAA\xA3\xBA";
        case RegistryAccess::kNumber:  // DWORD，值为：
            return "REG_DWORD - DWORD\xA3\xAC\xD6\xB5\xCE\xAA\xA3\xBA";
        case RegistryAccess::kMultiString:  // 多字符串值，值为：
            return "REG_MULTI_SZ - \xB6\xE0\xD7\xD6\xB7\xFB\xB4\xAE\xD6\xB5\xA3\xAC\xD6\xB5\xCE\xAA"
                   "\xA3\xBA";
        default:
            return {};
    }
}

// A name of kNameBuffer bytes or more does not fit; the listings and DeleteTree stop at it, and
// WriteValue refuses it.
bool FitsNameBuffer(std::string_view name) {
    return name.size() < RegistryAccess::kNameBuffer;
}

// Deletes the key's subkeys, deepest first, then the key itself; false when a part stays. The
// subkeys are taken as a listing gives them, which stops at a name the buffer cannot hold.
bool DeleteTree(HiveContents& contents, const HiveKeyPath& key) {
    for (const text::Text& name : contents.SubkeyNames(key)) {
        if (!FitsNameBuffer(name)) {
            break;
        }
        HiveKeyPath child = key;
        child.push_back(name);
        // A child that cannot be deleted fails the whole walk at once, so DeleteKey is never tried
        // on its parent.
        if (!DeleteTree(contents, child)) {
            return false;
        }
    }
    return contents.DeleteKey(key);
}

// Whether the text's last character is a backslash (not the trail byte of a GBK character).
bool EndsWithBackslash(std::string_view text) {
    // FindLast counts positions so that the last character sits at the text's size, so a match
    // there means the text ends in a backslash character.
    return !text.empty() && text::FindLast(text, "\\") == int(text.size());
}

}  // namespace

// The event loop is kept by pointer, so it must outlive this object; the listings call it between
// entries.
RegistryAccess::RegistryAccess(std::filesystem::path hive, platform::EventLoop& events)
    : hive_(std::move(hive)), events_(&events) {}

std::optional<HiveKeyPath> RegistryAccess::Locate(std::string_view path) {
    const text::Text whole = text::TextOf(path);
    const int p = text::Find(whole, "\\");
    if (p < 0) {
        return std::nullopt;  // an empty root name
    }
    // Find places the first backslash so that p - 1 bytes come before it: for HKEY_USERS\A\B, p is
    // 11, root is HKEY_USERS and subkey is A\B. One trailing backslash is dropped, and a root
    // followed only by a backslash yields the root alone.
    const std::string_view root = std::string_view(whole).substr(0, std::size_t(p - 1));
    if (RootKeyOf(root) == 0) {
        return std::nullopt;
    }
    std::string_view subkey = std::string_view(whole).substr(std::size_t(p));
    if (EndsWithBackslash(subkey)) {
        subkey.remove_suffix(1);
    }
    HiveKeyPath key{text::Text(root)};
    if (subkey.empty()) {
        return key;
    }
    auto names = platform::SplitKeyPath(subkey);
    // When SplitKeyPath cannot split the subkey, the path names no key.
    if (!names) {
        return std::nullopt;
    }
    key.insert(key.end(), names->begin(), names->end());
    return key;
}

// key is written only on success, so the caller's variable keeps its old value otherwise; the hive
// is read afresh on every call.
std::optional<HiveContents> RegistryAccess::ReadKey(std::string_view path, HiveKeyPath& key) const {
    auto located = Locate(path);
    if (!located) {
        return std::nullopt;
    }
    auto contents = hive_.Read();
    if (!contents || !contents->HasKey(*located)) {
        return std::nullopt;
    }
    key = std::move(*located);
    return contents;
}

// With create, an existing key counts as opened without anything written; without it the key must
// already exist. The handle holds the root's key number and the path text as given, or is empty on
// failure.
RegistryAccess::KeyHandle RegistryAccess::OpenKey(std::string_view path, bool create) const {
    const auto key = Locate(path);
    if (!key) {
        return {};
    }
    bool opened = false;
    if (create) {
        opened = hive_.Update([&key](HiveContents& contents) {
            if (contents.HasKey(*key)) {
                return HiveChange::Unchanged;
            }
            return contents.CreateKey(*key) ? HiveChange::Changed : HiveChange::Refused;
        });
    } else {
        HiveKeyPath found;
        opened = ReadKey(path, found).has_value();
    }
    if (!opened) {
        return {};
    }
    return {RootKeyOf((*key)[0]), text::TextOf(path)};
}

// Returns -1 when the key cannot be read, else the number of names kept. Names from the first one
// too long for the buffer onward are dropped, and pending events run after each kept name.
int RegistryAccess::ListSubKeys(std::string_view path, std::vector<text::Text>& names) const {
    names.clear();
    HiveKeyPath key;
    const auto contents = ReadKey(path, key);
    if (!contents) {
        return -1;
    }
    for (text::Text& name : contents->SubkeyNames(key)) {
        if (!FitsNameBuffer(name)) {
            break;
        }
        names.push_back(std::move(name));
        events_->ProcessPendingEvents();
    }
    return int(names.size());
}

// The three vectors stay parallel, one entry per value in listing order, with the same -1 and
// stopping rules as ListSubKeys.
int RegistryAccess::ListValues(std::string_view path, std::vector<text::Text>& names,
                               std::vector<text::ByteSet>& data, std::vector<int>& types) const {
    names.clear();
    data.clear();
    types.clear();
    HiveKeyPath key;
    const auto contents = ReadKey(path, key);
    if (!contents) {
        return -1;
    }
    for (HiveValue& value : contents->Values(key)) {
        if (!FitsNameBuffer(value.name)) {
            break;
        }
        names.push_back(std::move(value.name));
        data.push_back(std::move(value.data));
        types.push_back(int(value.type));
        events_->ProcessPendingEvents();
    }
    return int(names.size());
}

text::Text RegistryAccess::DescribeValueType(std::string_view path, std::string_view name) const {
    const text::Text wanted = text::TextOf(name);
    int type = 0;
    HiveKeyPath key;
    // type ends as the found value's type, or -1 when values were passed without a match. It stays
    // 0 when the key cannot be read or the walk stops before checking any value.
    if (const auto contents = ReadKey(path, key)) {
        for (const HiveValue& value : contents->Values(key)) {
            if (!FitsNameBuffer(value.name)) {
                break;
            }
            type = int(value.type);
            if (value.name == wanted) {
                break;
            }
            type = -1;
        }
    }
    const std::string_view front = TypeTextFront(type);
    // The type's front text followed by its number in decimal; a type without front text gives
    // empty text.
    return front.empty() ? text::Text() : text::Text(front) + std::to_string(type);
}

bool RegistryAccess::Exists(std::string_view path, std::optional<std::string_view> name) const {
    HiveKeyPath key;
    const auto contents = ReadKey(path, key);
    // Without a name only the key's existence counts; with one, the value must exist and its data
    // be at most kNameBuffer bytes.
    if (!contents || !name) {
        return contents.has_value();
    }
    const HiveValue* value = contents->FindValue(key, text::TextOf(*name));
    return value != nullptr && value->data.size() <= kNameBuffer;
}

bool RegistryAccess::FlushKey(std::string_view path) const {
    HiveKeyPath key;
    // Writes nothing: true only when the key exists in the hive as read now.
    return ReadKey(path, key).has_value();
}

bool RegistryAccess::WriteValue(std::string_view path, std::string_view name, std::string_view data,
                                int type) const {
    const auto key = Locate(path);
    if (!key || !FitsNameBuffer(text::TextOf(name))) {
        return false;
    }
    HiveValue value{text::TextOf(name), std::uint32_t(type), text::ByteSet(data)};
    return hive_.Update([&key, &value](HiveContents& contents) {
        const HiveValue* old = contents.FindValue(*key, value.name);
        // A value with the same type and bytes is reported Unchanged, so nothing is written;
        // otherwise CreateKey runs before SetValue, and either failing refuses the change.
        if (old != nullptr && old->type == value.type && old->data == value.data) {
            return HiveChange::Unchanged;
        }
        if (!contents.CreateKey(*key) || !contents.SetValue(*key, value)) {
            return HiveChange::Refused;
        }
        return HiveChange::Changed;
    });
}

text::ByteSet RegistryAccess::ReadValue(std::string_view path, std::string_view name,
                                        int& type) const {
    HiveKeyPath key;
    const auto contents = ReadKey(path, key);
    const HiveValue* value = contents ? contents->FindValue(key, text::TextOf(name)) : nullptr;
    // A missing key or value gives empty data and leaves type as the caller set it, which is why
    // the typed readers preset it.
    if (value == nullptr) {
        return {};
    }
    type = int(value->type);
    return value->data;
}

bool RegistryAccess::WriteNumber(std::string_view path, std::string_view name,
                                 std::int32_t number) const {
    return WriteValue(path, name, platform::NumberData(std::uint32_t(number)), kNumber);
}

std::int32_t RegistryAccess::ReadNumber(std::string_view path, std::string_view name) const {
    int type = kNumber;
    const text::ByteSet bytes = ReadValue(path, name, type);
    std::uint32_t bits = 0;
    // Little-endian over up to four bytes: bytes 01 02 give 0x0201 = 513. Missing bytes count as
    // zero, so an absent value reads as 0, and longer data is cut to its first four bytes.
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        bits |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return std::int32_t(bits);
}

bool RegistryAccess::WriteBinary(std::string_view path, std::string_view name,
                                 std::string_view data) const {
    return WriteValue(path, name, data, kBinary);
}

text::ByteSet RegistryAccess::ReadBinary(std::string_view path, std::string_view name) const {
    int type = kBinary;
    return ReadValue(path, name, type);
}

bool RegistryAccess::WriteString(std::string_view path, std::string_view name,
                                 std::string_view text) const {
    return WriteValue(path, name, text::TextOf(text), kString);
}

text::Text RegistryAccess::ReadString(std::string_view path, std::string_view name) const {
    int type = kString;
    return text::TextOf(ReadValue(path, name, type));
}

bool RegistryAccess::WriteExpandString(std::string_view path, std::string_view name,
                                       std::string_view text) const {
    return WriteValue(path, name, text::TextOf(text), kExpandString);
}

text::Text RegistryAccess::ReadExpandString(std::string_view path, std::string_view name) const {
    int type = kExpandString;
    return text::TextOf(ReadValue(path, name, type));
}

bool RegistryAccess::WriteMultiString(std::string_view path, std::string_view name,
                                      std::string_view lines) const {
    // Each CR LF becomes a NUL and two NULs close the data: a CR LF b gives a NUL b NUL NUL.
    text::ByteSet bytes =
        text::ReplaceAll(text::TextOf(lines), text::kCrLf, std::string_view("\0", 1));
    bytes.append(2, '\0');
    return WriteValue(path, name, bytes, kMultiString);
}

text::Text RegistryAccess::ReadMultiString(std::string_view path, std::string_view name) const {
    int type = kMultiString;
    const text::ByteSet bytes = ReadValue(path, name, type);
    text::Text lines;
    // Every NUL becomes CR LF, terminators included, so the data written for a CR LF b reads back
    // as a CR LF b CR LF CR LF.
    for (const char c : bytes) {
        if (c == '\0') {
            lines.append(text::kCrLf);
        } else {
            lines.push_back(c);
        }
    }
    return lines;
}

bool RegistryAccess::DeleteKeyTree(std::string_view path) const {
    const text::Text whole = text::TextOf(path);
    if (EndsWithBackslash(whole)) {
        return false;
    }
    // Without a trailing backslash the path names a key below a root, and its parent is the
    // path up to and including the last backslash.
    const auto key = Locate(whole);
    // A path Locate rejects, or one naming a root alone, is refused, so no root is ever deleted.
    if (!key || key->size() < 2) {
        return false;
    }
    const HiveKeyPath parent(key->begin(), key->end() - 1);
    // One change: the whole tree goes, or nothing when a part of it must stay.
    return hive_.Update([&key, &parent](HiveContents& contents) {
        return contents.HasKey(parent) && DeleteTree(contents, *key) ? HiveChange::Changed
                                                                     : HiveChange::Refused;
    });
}

bool RegistryAccess::DeleteValue(std::string_view path, std::string_view name) const {
    const auto key = Locate(path);
    if (!key) {
        return false;
    }
    const text::Text wanted = text::TextOf(name);
    return hive_.Update([&key, &wanted](HiveContents& contents) {
        // A value that DeleteValue does not remove, a missing one included, is reported Refused.
        return contents.DeleteValue(*key, wanted) ? HiveChange::Changed : HiveChange::Refused;
    });
}

}  // namespace tamsel::util
