#pragma once
// Reading, writing, listing and deleting registry keys and values addressed by one path text,
// such as "HKEY_CURRENT_USER\AppEvents\Schemes\Apps\Explorer\Navigating\.Current".
//
// A path is a root name, a backslash and the keys below it, separated by backslashes. The root
// name must be exactly (letter case too) one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_USERS; any other path gives 0, -1, false, an empty byte set or empty
// text without the hive being touched. "HKEY_CURRENT_USER\" is the root key itself; one
// trailing backslash is allowed, an empty key name elsewhere is not. Key and value names are
// matched ignoring ASCII case, and the empty value name is the key's default value. Paths,
// names and texts are GBK and end at their first zero byte; data are byte sets.
//
// The keys live in the user's hive file (RegistryHive.h). The object keeps nothing between
// calls: every operation reads the hive, works and, when it changes something, writes it
// back. A copy (Clone) works on the same hive; destroying one does nothing further.
//
// Names read back are limited as by a 256-byte name buffer: a listing stops at a key or value
// whose name has 256 bytes or more (a hand edit may hold one). Names the object writes must
// therefore have at most 255 bytes, and no line break.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform/EventLoop.h"
#include "core/platform/RegistryHive.h"
#include "core/text/GbkText.h"

namespace tamsel::util {

class RegistryAccess {
  public:
    // Value types.
    static constexpr int kNone = 0;
    static constexpr int kString = 1;
    static constexpr int kExpandString = 2;
    static constexpr int kBinary = 3;
    static constexpr int kNumber = 4;
    static constexpr int kMultiString = 7;

    // The buffer size of names read back, terminator included.
    static constexpr std::size_t kNameBuffer = 256;

    // What OpenKey gives: the number of the root's predefined key (0x80000000 to 0x80000003),
    // 0 when the key could not be opened, and the path. It holds nothing open; closing it is
    // letting it go.
    struct KeyHandle {
        std::uint32_t root = 0;
        text::Text path;
        explicit operator bool() const { return root != 0; }
    };

    // `events` runs pending events between the entries of a listing.
    RegistryAccess(std::filesystem::path hive, platform::EventLoop& events);

    RegistryAccess Clone() const { return *this; }

    // With `create`, missing keys on the way are made.
    KeyHandle OpenKey(std::string_view path, bool create = false) const;

    // The names of the key's subkeys; the count, or -1 when the key cannot be opened.
    int ListSubKeys(std::string_view path, std::vector<text::Text>& names) const;
    // The key's values in three parallel arrays; the count, or -1.
    int ListValues(std::string_view path, std::vector<text::Text>& names,
                   std::vector<text::ByteSet>& data, std::vector<int>& types) const;

    // "REG_SZ - 字符串值，值为：1" and the like for the value's type (the number after the
    // last "："). The type 0 text when the key cannot be opened or has no values, empty text
    // when the name (compared byte by byte) is not among them or the type has no text.
    text::Text DescribeValueType(std::string_view path, std::string_view name) const;

    // Without a name: whether the key exists. With one: whether the value can be read into a
    // 256-byte buffer (so a value with more data reports false).
    bool Exists(std::string_view path, std::optional<std::string_view> name = std::nullopt) const;
    // Whether the key exists; every write is on disk when it returns.
    bool FlushKey(std::string_view path) const;

    // Writes exactly the bytes of `data` with `type`, making missing keys.
    bool WriteValue(std::string_view path, std::string_view name, std::string_view data,
                    int type) const;
    // The value's data; `type` receives its type. Empty when it cannot be read (and `type`
    // keeps what it held). Never makes a key.
    text::ByteSet ReadValue(std::string_view path, std::string_view name, int& type) const;

    // Type 4, four bytes low byte first; the read takes the first four bytes (missing ones
    // count as zero).
    bool WriteNumber(std::string_view path, std::string_view name, std::int32_t number) const;
    std::int32_t ReadNumber(std::string_view path, std::string_view name) const;
    // Type 3, the bytes unchanged.
    bool WriteBinary(std::string_view path, std::string_view name, std::string_view data) const;
    text::ByteSet ReadBinary(std::string_view path, std::string_view name) const;
    // Types 1 and 2: the text without a terminating zero byte; the read stops at the first one.
    bool WriteString(std::string_view path, std::string_view name, std::string_view text) const;
    text::Text ReadString(std::string_view path, std::string_view name) const;
    bool WriteExpandString(std::string_view path, std::string_view name,
                           std::string_view text) const;
    text::Text ReadExpandString(std::string_view path, std::string_view name) const;
    // Type 7: every CR LF becomes one zero byte and two zero bytes end the data; the read
    // turns every zero byte into CR LF (so the end gives two trailing CR LF pairs).
    bool WriteMultiString(std::string_view path, std::string_view name,
                          std::string_view lines) const;
    text::Text ReadMultiString(std::string_view path, std::string_view name) const;
    // The typed reads do not check the stored type.

    // Deletes the key and its subkeys, deepest first. A path that ends in a backslash is
    // refused.
    bool DeleteKeyTree(std::string_view path) const;
    bool DeleteValue(std::string_view path, std::string_view name) const;

  private:
    // The key's place in the hive; nothing for a path with a bad root or key name.
    static std::optional<platform::HiveKeyPath> Locate(std::string_view path);
    std::optional<platform::HiveContents> ReadKey(std::string_view path,
                                                  platform::HiveKeyPath& key) const;

    platform::RegistryHive hive_;
    platform::EventLoop* events_;
};

}  // namespace tamsel::util
