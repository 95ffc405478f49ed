// The registry-access class on a temporary hive: its roots, its results on failure, making and
// reading keys, the typed values, the type descriptions, the listings and the tree deletion.

#include "core/util/RegistryAccess.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/TestEventLoop.h"
#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::util {
namespace {

using namespace std::string_literals;
using test::G;

// Most cases use this key path as their base; its root is followed by a backslash and the subkey
// names.
constexpr std::string_view kUser = "HKEY_CURRENT_USER\\Software\\Tamsel";

// Each test gets a fresh temporary directory. The hive sits in a config subdirectory that does not
// exist until a write makes it. dir and events are declared before registry so that they are built
// first, because registry's initializer calls Hive(), which reads dir.
class RegistryAccessTest : public testing::Test {
  protected:
    std::filesystem::path Hive() const { return dir / "config" / "registry.reg"; }
    // This wraps ListSubKeys and drops the count it returns.
    std::vector<text::Text> SubKeys(std::string_view path) {
        std::vector<text::Text> names;
        registry.ListSubKeys(path, names);
        return names;
    }

    test::TempDir dir;
    test::TestEventLoop events;
    RegistryAccess registry{Hive(), events};
};

// A path is refused when its root is not one of the four names spelled exactly, when it has no
// backslash after the root, or when any name in it is empty. Each operation then gives its failure
// value: false, root 0, "", 0, or -1.
TEST_F(RegistryAccessTest, PathsWithoutASupportedRootFailWithoutTouchingTheHive) {
    const std::string paths[] = {
        "hkey_current_user\\Software\\Tamsel",  // roots are case-sensitive
        "HKEY_Current_User\\Software",
        "HKEY_CURRENT_CONFIG\\Software",  // not one of the four
        "HKEY_CURRENT_USER",              // no backslash: an empty root name
        "Software\\Tamsel",
        "",
        "HKEY_CURRENT_USER\\\\Software",  // an empty key name
        "HKEY_CURRENT_USER\\Software\\\\",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // These start with stale contents to show that a refusal clears the out-vectors but leaves
        // the type untouched.
        int type = 99;
        std::vector<text::Text> names{"stale"};
        std::vector<text::ByteSet> data{"stale"};
        std::vector<int> types{5};
        EXPECT_FALSE(registry.OpenKey(path, true));
        EXPECT_EQ(registry.OpenKey(path, true).root, 0u);
        EXPECT_FALSE(registry.WriteValue(path, "v", "x", RegistryAccess::kString));
        EXPECT_FALSE(registry.WriteString(path, "v", "x"));
        EXPECT_FALSE(registry.WriteNumber(path, "v", 7));
        EXPECT_EQ(registry.ReadValue(path, "v", type), "");
        EXPECT_EQ(type, 99);
        EXPECT_EQ(registry.ReadNumber(path, "v"), 0);
        EXPECT_EQ(registry.ListSubKeys(path, names), -1);
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(registry.ListValues(path, names, data, types), -1);
        EXPECT_TRUE(data.empty() && types.empty());
        EXPECT_FALSE(registry.Exists(path));
        EXPECT_FALSE(registry.FlushKey(path));
        EXPECT_FALSE(registry.DeleteValue(path, "v"));
        EXPECT_FALSE(registry.DeleteKeyTree(path));
        // Even for a refused path, DescribeValueType gives the type-0 text rather than an empty
        // one.
        EXPECT_EQ(registry.DescribeValueType(path, "v"), G("REG_NONE - 字节集，值为：0"));
    }
    // The hive's directory was never made, so every refusal happened before any file access.
    EXPECT_FALSE(std::filesystem::exists(Hive().parent_path()));
}

// Each root name has its own predefined key number, which OpenKey reports as root. "ROOT\\" with
// nothing after the backslash names the root key itself.
TEST_F(RegistryAccessTest, EachRootHasItsPredefinedKey) {
    const struct {
        std::string root;
        std::uint32_t key;
    } roots[] = {{"HKEY_CLASSES_ROOT", 0x80000000},
                 {"HKEY_CURRENT_USER", 0x80000001},
                 {"HKEY_LOCAL_MACHINE", 0x80000002},
                 {"HKEY_USERS", 0x80000003}};
    for (const auto& r : roots) {
        SCOPED_TRACE(r.root);
        EXPECT_EQ(registry.OpenKey(r.root + "\\").root, r.key);  // the root key itself
        ASSERT_TRUE(registry.WriteString(r.root + "\\Tamsel", "Root", r.root));
        EXPECT_EQ(registry.OpenKey(r.root + "\\Tamsel").root, r.key);
        EXPECT_EQ(registry.OpenKey(r.root + "\\Tamsel").path, r.root + "\\Tamsel");
        EXPECT_EQ(registry.ReadString(r.root + "\\Tamsel", "Root"), r.root);
    }
    // The roots are kept apart.
    EXPECT_EQ(SubKeys("HKEY_USERS\\"), std::vector<text::Text>{"Tamsel"});
    // Keys of the same name under different roots are separate, so deleting HKEY_USERS\Tamsel
    // leaves the HKEY_CLASSES_ROOT one and its value.
    EXPECT_TRUE(registry.DeleteKeyTree("HKEY_USERS\\Tamsel"));
    EXPECT_EQ(registry.ReadString("HKEY_CLASSES_ROOT\\Tamsel", "Root"), "HKEY_CLASSES_ROOT");
}

// Reads on a missing path give empty results and do not even create the hive file. One write
// creates every missing key along its path: A, A\B and A\B\C. The value name "" is the key's
// default value.
TEST_F(RegistryAccessTest, WritesMakeMissingKeysAndReadsNeverDo) {
    const std::string deep = std::string(kUser) + "\\A\\B\\C";
    int type = 0;
    EXPECT_EQ(registry.ReadValue(deep, "", type), "");
    EXPECT_FALSE(registry.OpenKey(deep));
    EXPECT_FALSE(registry.Exists(deep));
    EXPECT_EQ(registry.ReadString(deep, "x"), "");
    EXPECT_FALSE(std::filesystem::exists(Hive()));

    ASSERT_TRUE(registry.WriteValue(deep, "", "data", RegistryAccess::kBinary));
    EXPECT_TRUE(registry.Exists(std::string(kUser) + "\\A"));
    EXPECT_TRUE(registry.Exists(std::string(kUser) + "\\A\\B"));
    EXPECT_TRUE(registry.Exists(deep));
    EXPECT_EQ(SubKeys(std::string(kUser) + "\\A"), std::vector<text::Text>{"B"});
    EXPECT_EQ(registry.ReadValue(deep, "", type), "data");
    EXPECT_EQ(type, RegistryAccess::kBinary);

    // Reading a missing key below an existing one makes nothing either.
    EXPECT_EQ(registry.ReadString(deep + "\\D", ""), "");
    EXPECT_TRUE(SubKeys(deep).empty());
    // OpenKey with create makes the key, without a value.
    EXPECT_TRUE(registry.OpenKey(deep + "\\D", true));
    EXPECT_EQ(SubKeys(deep), std::vector<text::Text>{"D"});
    std::vector<text::Text> names;
    std::vector<text::ByteSet> data;
    std::vector<int> types;
    EXPECT_EQ(registry.ListValues(deep + "\\D", names, data, types), 0);
}

// The second write reaches the same key and value even though ASCII case differs. The listing
// keeps the first spelling of each name, "Software" and "Name", while the data is the later "two".
TEST_F(RegistryAccessTest, KeyAndValueNamesIgnoreAsciiCase) {
    ASSERT_TRUE(registry.WriteString("HKEY_CURRENT_USER\\Software\\Tamsel", "Name", "one"));
    ASSERT_TRUE(registry.WriteString("HKEY_CURRENT_USER\\SOFTWARE\\tamsel", "NAME", "two"));
    EXPECT_EQ(SubKeys("HKEY_CURRENT_USER\\"), std::vector<text::Text>{"Software"});
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\software\\TAMSEL", "name"), "two");
    std::vector<text::Text> names;
    std::vector<text::ByteSet> data;
    std::vector<int> types;
    EXPECT_EQ(registry.ListValues(kUser, names, data, types), 1);
    EXPECT_EQ(names, std::vector<text::Text>{"Name"});  // the first spelling stays
    // Only the letters A-Z fold: the full-width letters are other names.
    ASSERT_TRUE(registry.WriteString(kUser, G("Ａ"), "a"));
    EXPECT_EQ(registry.ReadString(kUser, G("ａ")), "");
}

// ReadValue gives the raw stored bytes and the type, whichever typed writer stored them. -2
// becomes four little-endian bytes. A string stops at its first zero byte. A multi-string ends
// each CRLF-separated line with a zero byte and adds one more at the end: "a\r\nb" becomes
// a,0,b,0,0.
TEST_F(RegistryAccessTest, TypedValuesAreStoredAsTheirBytes) {
    const struct {
        const char* name;
        // The writers are const members, so each capture-free lambda takes a const RegistryAccess
        // and converts to this function pointer.
        bool (*write)(const RegistryAccess&, std::string_view);
        std::string bytes;
        int type;
    } cases[] = {
        {"number",
         [](const RegistryAccess& r, std::string_view n) { return r.WriteNumber(kUser, n, -2); },
         "\xFE\xFF\xFF\xFF"s, RegistryAccess::kNumber},
        {"binary",
         [](const RegistryAccess& r, std::string_view n) {
             return r.WriteBinary(kUser, n, "a\0b"s);
         },
         "a\0b"s, RegistryAccess::kBinary},
        {"string",
         [](const RegistryAccess& r, std::string_view n) {
             return r.WriteString(kUser, n, "ab\0cd"s);  // a text ends at its zero byte
         },
         "ab", RegistryAccess::kString},
        {"expand",
         [](const RegistryAccess& r, std::string_view n) {
             return r.WriteExpandString(kUser, n, "%SystemRoot%\\a.wav");
         },
         "%SystemRoot%\\a.wav", RegistryAccess::kExpandString},
        {"multi",
         [](const RegistryAccess& r, std::string_view n) {
             return r.WriteMultiString(kUser, n, "a\r\nb\r\n");
         },
         "a\0b\0\0\0"s, RegistryAccess::kMultiString},  // the line break's zero and two more
        {"multi2",
         [](const RegistryAccess& r, std::string_view n) {
             return r.WriteMultiString(kUser, n, "a\r\nb");
         },
         "a\0b\0\0"s, RegistryAccess::kMultiString},
        {"empty",
         [](const RegistryAccess& r, std::string_view n) { return r.WriteString(kUser, n, ""); },
         "", RegistryAccess::kString},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write(registry, c.name));
        int type = -5;
        EXPECT_EQ(registry.ReadValue(kUser, c.name, type), c.bytes);
        EXPECT_EQ(type, c.type);
    }
    EXPECT_EQ(registry.ReadNumber(kUser, "number"), -2);
    EXPECT_EQ(registry.ReadBinary(kUser, "binary"), "a\0b"s);
    EXPECT_EQ(registry.ReadString(kUser, "string"), "ab");
    EXPECT_EQ(registry.ReadExpandString(kUser, "expand"), "%SystemRoot%\\a.wav");
    // Reading back turns each zero byte into CRLF. The three zeros of "multi2" give three line
    // breaks, and the four zeros of "multi" give four.
    EXPECT_EQ(registry.ReadMultiString(kUser, "multi2"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(registry.ReadMultiString(kUser, "multi"), "a\r\nb\r\n\r\n\r\n");
    // The typed reads take the bytes whatever the stored type.
    EXPECT_EQ(registry.ReadString(kUser, "expand"), "%SystemRoot%\\a.wav");
    // ReadString stops at the first zero byte of "a\0b". ReadNumber reads little-endian and fills
    // missing high bytes with zero, so "ab" gives 'a' | 'b' << 8.
    EXPECT_EQ(registry.ReadString(kUser, "binary"), "a");
    EXPECT_EQ(registry.ReadNumber(kUser, "string"), 'a' | 'b' << 8);  // missing bytes are 0
    EXPECT_EQ(registry.ReadNumber(kUser, "missing"), 0);
    // Types without a name of their own are kept as they are.
    ASSERT_TRUE(registry.WriteValue(kUser, "odd", "q", 0x7FFFFFF0));
    int type = 0;
    EXPECT_EQ(registry.ReadValue(kUser, "odd", type), "q");
    EXPECT_EQ(type, 0x7FFFFFF0);
}

// DescribeValueType finds the value by its exact bytes, unlike the case-folding reads. A key with
// no values, or one that does not exist, gives the type-0 text. A type without a text, or a name
// that is not found, gives "".
TEST_F(RegistryAccessTest, DescribeValueTypeGivesTheTextOfTheMatchingValue) {
    const std::string key = std::string(kUser) + "\\Types";
    for (const int type : {0, 1, 2, 3, 4, 5, 7}) {
        ASSERT_TRUE(registry.WriteValue(key, "t" + std::to_string(type), "x", type));
    }
    ASSERT_TRUE(registry.WriteString(key, "", "default"));
    const struct {
        std::string path, name, text;
    } cases[] = {
        {key, "", G("REG_SZ - 字符串值，值为：1")},  // the default value
        {key, "t0", G("REG_NONE - 字节集，值为：0")},
        {key, "t1", G("REG_SZ - 字符串值，值为：1")},
        {key, "t2", G("REG_REG_EXPAND_SZ - 可扩充字符串值，值为：2")},
        {key, "t3", G("REG_BINARY - 二进制，值为：3")},
        {key, "t4", G("REG_DWORD - DWORD，值为：4")},
        {key, "t7", G("REG_MULTI_SZ - 多字符串值，值为：7")},
        {key, "t5", ""},       // a type without a text
        {key, "T1", ""},       // names compare byte by byte here
        {key, "missing", ""},  // not among the values
        {std::string(kUser), "", G("REG_NONE - 字节集，值为：0")},  // a key without values
        {key + "\\No", "", G("REG_NONE - 字节集，值为：0")},        // a key that does not exist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.name);
        EXPECT_EQ(registry.DescribeValueType(c.path, c.name), c.text) << test::Utf8(c.text);
    }
    // Describing a value under a missing key does not create that key.
    EXPECT_FALSE(registry.Exists(key + "\\No"));
}

// Exists with a value name reads the value into a 256-byte buffer, so a 257-byte value reports
// false even though ReadBinary returns all of it. Without a value name only the key is checked.
// FlushKey succeeds only on a key that exists.
TEST_F(RegistryAccessTest, ExistsReadsAValueIntoA256ByteBuffer) {
    ASSERT_TRUE(registry.WriteBinary(kUser, "fits", std::string(256, 'x')));
    ASSERT_TRUE(registry.WriteBinary(kUser, "big", std::string(257, 'x')));
    EXPECT_TRUE(registry.Exists(kUser));
    EXPECT_TRUE(registry.Exists(kUser, "fits"));
    EXPECT_FALSE(registry.Exists(kUser, "big"));
    EXPECT_EQ(registry.ReadBinary(kUser, "big").size(), 257u);
    EXPECT_FALSE(registry.Exists(kUser, "missing"));
    EXPECT_FALSE(registry.Exists(kUser, ""));  // no default value
    EXPECT_TRUE(registry.FlushKey(kUser));
    EXPECT_FALSE(registry.FlushKey(std::string(kUser) + "\\Missing"));
}

// The values are listed in stored order: rewriting "b" keeps it ahead of "a". The event loop is
// processed once per entry, so two values give 2 calls.
TEST_F(RegistryAccessTest, ListingsGiveEveryEntryAndLetEventsRunBetweenThem) {
    ASSERT_TRUE(registry.WriteNumber(kUser, "b", 2));
    ASSERT_TRUE(registry.WriteString(kUser, "a", "one"));
    ASSERT_TRUE(registry.WriteNumber(kUser, "b", 3));  // rewritten in its place
    for (const char* sub : {"beta", "Alpha", "gamma"}) {
        ASSERT_TRUE(registry.OpenKey(std::string(kUser) + "\\" + sub, true));
    }
    std::vector<text::Text> names;
    std::vector<text::ByteSet> data;
    std::vector<int> types;
    // Resetting the counter makes it count only the calls made by the listings below.
    events.processCalls = 0;
    ASSERT_EQ(registry.ListValues(kUser, names, data, types), 2);
    EXPECT_EQ(names, (std::vector<text::Text>{"b", "a"}));
    EXPECT_EQ(data, (std::vector<text::ByteSet>{"\x03\0\0\0"s, "one"}));
    EXPECT_EQ(types, (std::vector<int>{RegistryAccess::kNumber, RegistryAccess::kString}));
    EXPECT_EQ(events.processCalls, 2);

    // An event that runs during the listing may use the registry itself.
    events.Post([this] { registry.WriteString(kUser, "during", "x"); });
    ASSERT_EQ(registry.ListSubKeys(kUser, names), 3);
    // The subkeys come back in the registry's order, not the order they were created in (beta,
    // Alpha, gamma). Three subkeys add 3 calls to the earlier 2.
    EXPECT_EQ(names, (std::vector<text::Text>{"Alpha", "beta", "gamma"}));  // the registry's order
    EXPECT_EQ(events.processCalls, 5);
    EXPECT_EQ(registry.ReadString(kUser, "during"), "x");
}

// Key and value names may be up to 255 bytes; 256 bytes are refused. A CR or LF in a name is also
// refused.
TEST_F(RegistryAccessTest, NamesMustFitTheNameBuffer) {
    const std::string longest(255, 'n');
    EXPECT_TRUE(registry.WriteString(kUser, longest, "ok"));
    EXPECT_FALSE(registry.WriteString(kUser, longest + "n", "too long"));
    EXPECT_TRUE(registry.OpenKey(std::string(kUser) + "\\" + longest, true));
    EXPECT_FALSE(registry.OpenKey(std::string(kUser) + "\\" + longest + "n", true));
    EXPECT_FALSE(registry.WriteString(kUser, "line\nbreak", "x"));
    EXPECT_FALSE(registry.OpenKey(std::string(kUser) + "\\line\rbreak", true));

    // A hand edit may hold a longer name: a listing stops at it, as the name buffer would.
    test::TempDir::WriteFile(
        Hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\L]\n\"a\"=hex(1):31\n\"" + std::string(256, 'x') +
                    "\"=hex(1):32\n\"c\"=hex(1):33\n\n[HKEY_CURRENT_USER\\L\\" +
                    std::string(300, 'k') + "]\n[HKEY_CURRENT_USER\\L\\z]\n");
    std::vector<text::Text> names;
    std::vector<text::ByteSet> data;
    std::vector<int> types;
    // The listing stops at the 256-byte value name, so only "a" is counted. "c" is not described
    // either, yet ReadString still finds it.
    EXPECT_EQ(registry.ListValues("HKEY_CURRENT_USER\\L", names, data, types), 1);
    EXPECT_EQ(registry.DescribeValueType("HKEY_CURRENT_USER\\L", "c"), "");
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\L", "c"), "3");
    // A key name longer than any key can have is no key at all.
    EXPECT_EQ(SubKeys("HKEY_CURRENT_USER\\L"), std::vector<text::Text>{"z"});
}

// DeleteKeyTree refuses a path that ends in a backslash, so neither "a\\" nor a bare root is
// deleted. It also refuses a missing key. Otherwise it removes the key and every key below it, and
// leaves the siblings such as f.
TEST_F(RegistryAccessTest, DeleteKeyTreeRemovesTheKeyWithAllItsSubkeys) {
    const std::string root = std::string(kUser) + "\\Tree";
    for (const char* key : {"\\a\\b\\c", "\\a\\b\\d", "\\a\\e", "\\f"}) {
        ASSERT_TRUE(registry.WriteString(root + key, "v", key));
    }
    ASSERT_TRUE(registry.WriteString(root + "\\a", "", "a's own"));

    // A path ending in a backslash is refused and deletes nothing.
    EXPECT_FALSE(registry.DeleteKeyTree(root + "\\a\\"));
    EXPECT_TRUE(registry.Exists(root + "\\a\\b\\c"));
    EXPECT_FALSE(registry.DeleteKeyTree(root + "\\missing"));
    EXPECT_FALSE(registry.DeleteKeyTree("HKEY_CURRENT_USER\\"));

    EXPECT_TRUE(registry.DeleteKeyTree(root + "\\a"));
    for (const char* gone : {"\\a", "\\a\\b", "\\a\\b\\c", "\\a\\b\\d", "\\a\\e"}) {
        EXPECT_FALSE(registry.Exists(root + gone)) << gone;
    }
    EXPECT_EQ(SubKeys(root), std::vector<text::Text>{"f"});
    EXPECT_EQ(registry.ReadString(root + "\\f", "v"), "\\f");

    // Down to the root's own subkey.
    EXPECT_TRUE(registry.DeleteKeyTree("HKEY_CURRENT_USER\\Software"));
    EXPECT_TRUE(SubKeys("HKEY_CURRENT_USER\\").empty());
    // After HKEY_CURRENT_USER\Software goes, the root has no subkeys, but the root key itself
    // still exists.
    EXPECT_TRUE(registry.Exists("HKEY_CURRENT_USER\\"));  // the root stays
}

// How often the file named `name` in the watched directory was replaced by a rename. The watch
// takes the creations too: inotify merges an event into an equal one queued right before it.
int ReplacementsOf(int watch, std::string_view name) {
    // The watch is non-blocking, so read returns -1 once nothing is queued, and the loop ends
    // there.
    int replacements = 0;
    // The buffer is aligned for inotify_event so that the cast below reads a properly aligned
    // record.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n = 0; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                std::string_view(event->name) == name) {
                ++replacements;
            }
            // Each record is a fixed header followed by event->len bytes of name, so this steps to
            // the next record.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return replacements;
}

// A tree goes in one change of the hive, so that a crash leaves all of it or none.
TEST_F(RegistryAccessTest, DeleteKeyTreeWritesTheHiveOnce) {
    const std::string tree = "HKEY_CURRENT_USER\\T";
    for (const char* key : {"\\a\\x", "\\a\\y", "\\b"}) {
        // The tree is built before the watch starts, so these writes are not counted.
        ASSERT_TRUE(registry.OpenKey(tree + key, true));
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, Hive().parent_path().c_str(), IN_CREATE | IN_MOVED_TO), 0);

    EXPECT_TRUE(registry.DeleteKeyTree(tree));
    EXPECT_FALSE(registry.Exists(tree));
    EXPECT_TRUE(registry.Exists("HKEY_CURRENT_USER\\"));
    // The deletion covers five keys (T, a, a\x, a\y and b) yet shows up as one rename onto the
    // hive file.
    EXPECT_EQ(ReplacementsOf(watch, Hive().filename().string()), 1);
    ::close(watch);
}

// DeleteValue removes only the named value. Deleting it a second time, or deleting from a missing
// key, returns false.
TEST_F(RegistryAccessTest, DeleteValueRemovesOneValue) {
    ASSERT_TRUE(registry.WriteString(kUser, "", "default"));
    ASSERT_TRUE(registry.WriteString(kUser, "keep", "k"));
    EXPECT_TRUE(registry.DeleteValue(kUser, ""));
    EXPECT_FALSE(registry.DeleteValue(kUser, ""));
    EXPECT_FALSE(registry.DeleteValue(std::string(kUser) + "\\Missing", "keep"));
    EXPECT_FALSE(registry.Exists(kUser, ""));
    EXPECT_TRUE(registry.Exists(kUser, "keep"));
    // The root key holds values too, and loses its section with the last one.
    ASSERT_TRUE(registry.WriteNumber("HKEY_CURRENT_USER\\", "r", 1));
    EXPECT_EQ(registry.ReadNumber("HKEY_CURRENT_USER\\", "r"), 1);
    EXPECT_TRUE(registry.DeleteValue("HKEY_CURRENT_USER\\", "r"));
    EXPECT_EQ(test::TempDir::ReadFile(Hive()).find("[HKEY_CURRENT_USER]"), std::string::npos);
}

// Clone gives a separate object on the same hive. Writes are const members, so the const copy can
// still write, and the original reads what the copy wrote.
TEST_F(RegistryAccessTest, ACloneWorksOnTheSameHive) {
    const RegistryAccess copy = registry.Clone();
    ASSERT_TRUE(copy.WriteString(kUser, "from", "clone"));
    EXPECT_EQ(registry.ReadString(kUser, "from"), "clone");
}

}  // namespace
}  // namespace tamsel::util
