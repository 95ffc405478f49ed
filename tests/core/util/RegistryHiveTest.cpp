// The hive file behind the registry-access class: its text form, hand edits, files that are no
// hive, the hive's place, and writers that take turns (threads and processes).

#include "core/platform/RegistryHive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/util/RegistryAccess.h"
#include "core/web/TestEventLoop.h"
#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::platform {
namespace {

using namespace std::string_literals;
using test::G;
using util::RegistryAccess;

constexpr std::string_view kSoundKey =
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";

class RegistryHiveTest : public testing::Test {
  protected:
    std::filesystem::path Hive() const { return dir / "registry.reg"; }
    std::string HiveText() const { return test::TempDir::ReadFile(Hive()); }

    test::TempDir dir;
    test::TestEventLoop events;
    RegistryAccess registry{Hive(), events};
};

TEST_F(RegistryHiveTest, TheHiveIsReadableRegedit4Text) {
    ASSERT_TRUE(registry.WriteExpandString(kSoundKey, "", "C:\\a.wav"));
    ASSERT_TRUE(registry.WriteNumber("HKEY_CURRENT_USER\\Software", "Q\"\\", 0x50));
    ASSERT_TRUE(registry.WriteBinary("HKEY_CURRENT_USER\\Software", G("长"), std::string(30, 'x')));
    EXPECT_EQ(HiveText(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\AppEvents]\n"
              "\n[HKEY_CURRENT_USER\\AppEvents\\Schemes]\n"
              "\n[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps]\n"
              "\n[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer]\n"
              "\n[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating]\n"
              "\n[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current]\n"
              "@=hex(2):43,3a,5c,61,2e,77,61,76\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\"Q\\\"\\\\\"=hex(4):50,00,00,00\n" +
                  G("\"长\"") +
                  "=hex(3):78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,78,\\\n"
                  "  78,78,78,78,78,78,78,78,78\n");
}

// A key with subkeys stays; its subkeys are found whatever the case of their parent's name.
TEST(HiveContentsTest, DeleteKeyRefusesAKeyWithSubkeys) {
    auto contents = HiveContents::Parse(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n[HKEY_CURRENT_USER\\a\\b]\n[HKEY_CURRENT_USER\\Ab]\n");
    ASSERT_TRUE(contents.has_value());
    const HiveKeyPath parent{"HKEY_CURRENT_USER", "A"};
    EXPECT_FALSE(contents->DeleteKey(parent));
    EXPECT_TRUE(contents->DeleteKey({"HKEY_CURRENT_USER", "AB"}));  // a name that starts alike
    EXPECT_FALSE(contents->DeleteKey(parent));
    EXPECT_TRUE(contents->DeleteKey({"HKEY_CURRENT_USER", "A", "B"}));
    EXPECT_TRUE(contents->DeleteKey(parent));
    EXPECT_FALSE(contents->DeleteKey(parent));
    EXPECT_FALSE(contents->DeleteKey({"HKEY_CURRENT_USER"}));  // a root is never deleted
}

TEST_F(RegistryHiveTest, HandEditsAreReadLeniently) {
    test::TempDir::WriteFile(Hive(),
                             "\xEF\xBB\xBF\r\n  regedit4  \r\n"
                             "; a comment\r\n"
                             "\"orphan\"=hex(1):31\r\n"  // before any section: ignored
                             "[HKEY_CURRENT_USER\\Software\\Tamsel]\r\n"
                             "@=\"C:\\\\Windows\\\\a \\\"b\\\".wav\"\r\n"
                             "\"Number\" = dword:0000abcd\r\n"
                             "\"Raw\"=hex:DE, ad,\\\r\n"
                             "    be,ef,\r\n"
                             "\"Lines\"=hex(7):61,00,62,00,00\r\n"
                             "\"Bad\"=hex(2):4g\r\n"  // not hex: ignored
                             "\"AlsoBad\"=sz:x\r\n"
                             "garbage line\r\n"
                             "\"Number\"=dword:2\r\n"  // named twice: the later value
                             "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                             "\"lost\"=hex:01\r\n"
                             "[HKEY_CURRENT_USER\\\\Bad]\r\n"
                             "\"lost\"=hex:01\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tamsel\\Empty]\r\n");
    const std::string key = "HKEY_CURRENT_USER\\Software\\Tamsel";
    int type = 0;
    EXPECT_EQ(registry.ReadValue(key, "", type), "C:\\Windows\\a \"b\".wav\0"s);
    EXPECT_EQ(type, RegistryAccess::kString);
    EXPECT_EQ(registry.ReadNumber(key, "number"), 2);
    EXPECT_EQ(registry.ReadBinary(key, "Raw"), "\xDE\xAD\xBE\xEF");
    EXPECT_EQ(registry.ReadMultiString(key, "Lines"), "a\r\nb\r\n\r\n");
    for (const char* ignored : {"Bad", "AlsoBad", "lost", "orphan"}) {
        EXPECT_FALSE(registry.Exists(key, ignored)) << ignored;
    }
    EXPECT_FALSE(registry.Exists("HKEY_CURRENT_USER\\Software\\Gone"));
    EXPECT_TRUE(registry.Exists(key + "\\Empty"));

    // A write keeps what was read and puts it in the hive's own form, comments included.
    const std::string handEdited = HiveText();
    ASSERT_TRUE(registry.WriteString(key, "New", "n"));
    EXPECT_EQ(HiveText(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\n; a comment\n"
              "[HKEY_CURRENT_USER\\Software\\Tamsel]\n"
              "@=hex(1):43,3a,5c,57,69,6e,64,6f,77,73,5c,61,20,22,62,22,2e,77,61,76,00\n"
              "\"Number\"=hex(4):02,00,00,00\n"
              "\"Raw\"=hex(3):de,ad,be,ef\n"
              "\"Lines\"=hex(7):61,00,62,00,00\n"
              "\"New\"=hex(1):6e\n"
              "\n[HKEY_CURRENT_USER\\Software\\Tamsel\\Empty]\n");
    // The lines it could not read are gone from the hive, but not lost.
    EXPECT_EQ(test::TempDir::ReadFile(dir / "registry.reg.bak"), handEdited);
}

TEST_F(RegistryHiveTest, GbkNamesWithABackslashTrailByteKeepTheirPlace) {
    // 淺 is 9C 5C in GBK: its trail byte is a backslash, which neither splits nor escapes.
    const std::string key = "HKEY_CURRENT_USER\\" + G("淺") + "\\" + G("淺表");
    ASSERT_EQ(G("淺"), "\x9C\x5C");
    ASSERT_TRUE(registry.WriteString(key, G("淺\""), G("值")));
    std::vector<text::Text> names;
    ASSERT_EQ(registry.ListSubKeys("HKEY_CURRENT_USER\\" + G("淺"), names), 1);
    EXPECT_EQ(names[0], G("淺表"));
    EXPECT_EQ(registry.ReadString(key, G("淺\"")), G("值"));
    EXPECT_TRUE(registry.DeleteKeyTree("HKEY_CURRENT_USER\\" + G("淺")));
    EXPECT_FALSE(registry.Exists(key));
}

TEST_F(RegistryHiveTest, AFileThatIsNoHiveIsLeftAlone) {
    const std::string foreign = "[settings]\nvolume=3\n";
    test::TempDir::WriteFile(Hive(), foreign);
    EXPECT_FALSE(registry.WriteString("HKEY_CURRENT_USER\\Software", "x", "y"));
    EXPECT_FALSE(registry.Exists("HKEY_CURRENT_USER\\"));
    EXPECT_EQ(HiveText(), foreign);

    // A directory where the hive should be: reads find nothing, writes fail.
    std::filesystem::remove(Hive());
    std::filesystem::create_directory(Hive());
    EXPECT_FALSE(registry.WriteString("HKEY_CURRENT_USER\\Software", "x", "y"));
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software", "x"), "");

    // An empty file is an empty hive.
    std::filesystem::remove(Hive());
    test::TempDir::WriteFile(Hive(), "");
    EXPECT_TRUE(registry.WriteString("HKEY_CURRENT_USER\\Software", "x", "y"));
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software", "x"), "y");
}

// Comment lines stay where they stood, with the value or section they come before; deleting
// what they stood before moves them on to what follows.
TEST_F(RegistryHiveTest, CommentLinesSurviveWrites) {
    const std::string key = "HKEY_CURRENT_USER\\Software\\Tamsel";
    test::TempDir::WriteFile(Hive(),
                             "REGEDIT4\r\n"
                             "; the user's hive, kept by hand too\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Tamsel]\r\n"
                             "  ; the sound while muted \\\r\n"  // no continuation
                             "\"Muted\"=hex(1):61\r\n" +
                                 G(";　注释：音量\r\n") +
                                 "\"Volume\"=dword:00000050\r\n"
                                 "; before the next key\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Tamsel\\Sub]\r\n"
                                 "@=hex:01\r\n"
                                 ";; at the end\r\n");
    ASSERT_TRUE(registry.WriteString(key, "New", "n"));
    const std::string written =
        "REGEDIT4\n"
        "\n[HKEY_CURRENT_USER\\Software]\n"
        "\n; the user's hive, kept by hand too\n"
        "[HKEY_CURRENT_USER\\Software\\Tamsel]\n"
        "; the sound while muted \\\n"
        "\"Muted\"=hex(1):61\n" +
        G(";　注释：音量\n") +
        "\"Volume\"=hex(4):50,00,00,00\n"
        "\"New\"=hex(1):6e\n"
        "\n; before the next key\n"
        "[HKEY_CURRENT_USER\\Software\\Tamsel\\Sub]\n"
        "@=hex(3):01\n"
        "\n;; at the end\n";
    EXPECT_EQ(HiveText(), written);
    EXPECT_EQ(registry.ReadString(key, "Muted"), "a");  // the comment took no line with it
    // Nothing was dropped, so nothing was copied.
    EXPECT_FALSE(std::filesystem::exists(dir / "registry.reg.bak"));

    ASSERT_TRUE(registry.DeleteValue(key, "Muted"));
    ASSERT_TRUE(registry.DeleteValue(key, "New"));
    ASSERT_TRUE(registry.DeleteValue(key, "Volume"));
    ASSERT_TRUE(registry.DeleteKeyTree(key + "\\Sub"));
    EXPECT_EQ(HiveText(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\n; the user's hive, kept by hand too\n"
              "[HKEY_CURRENT_USER\\Software\\Tamsel]\n"
              "\n; the sound while muted \\\n" +
                  G(";　注释：音量\n") +
                  "; before the next key\n"
                  ";; at the end\n");
    ASSERT_TRUE(registry.DeleteKeyTree("HKEY_CURRENT_USER\\Software"));
    ASSERT_TRUE(registry.WriteNumber("HKEY_CURRENT_USER\\", "Root", 1));
    EXPECT_EQ(HiveText(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER]\n"
              "\"Root\"=hex(4):01,00,00,00\n"
              "\n; the user's hive, kept by hand too\n"
              "; the sound while muted \\\n" +
                  G(";　注释：音量\n") +
                  "; before the next key\n"
                  ";; at the end\n");
}

// A hive with lines the reader cannot take keeps its old text in registry.reg.bak before a
// write leaves them out; a write that cannot keep the copy does not happen.
TEST_F(RegistryHiveTest, AWriteThatDropsLinesKeepsTheOldHiveFirst) {
    const std::string key = "HKEY_CURRENT_USER\\Software\\Tamsel";
    const std::filesystem::path backup = dir / "registry.reg.bak";
    const std::string damaged =
        "REGEDIT4\n"
        "[HKEY_CURRENT_USER\\Software\\Tamsel]\n"
        "\"Kept\"=hex(1):6b\n"
        "\"Sound\"=C:\\a.wav\n"  // not a form the reader knows
        "\"Kept\"=hex(1):4b\n";  // the earlier one of two is lost too
    const struct {
        const char* what;
        std::string hive;
        bool copied;
    } cases[] = {
        {"an unreadable value line", damaged, true},
        {"a value before any section", "REGEDIT4\n\"x\"=hex:01\n", true},
        {"a deletion", "REGEDIT4\n[-HKEY_CURRENT_USER\\Gone]\n", true},
        {"a value under a bad section", "REGEDIT4\n[HKEY_CURRENT_USER\\\\x]\n@=hex:01\n", true},
        {"only comments and values", "REGEDIT4\n; c\n[HKEY_USERS\\u]\n@=hex:01\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(backup);
        test::TempDir::WriteFile(Hive(), c.hive);
        // Reads change nothing.
        EXPECT_EQ(registry.ReadString(key, "Kept"), c.hive == damaged ? "K" : "");
        EXPECT_FALSE(std::filesystem::exists(backup));

        ASSERT_TRUE(registry.WriteString(key, "New", "n"));
        EXPECT_EQ(std::filesystem::exists(backup), c.copied);
        if (c.copied) {
            EXPECT_EQ(test::TempDir::ReadFile(backup), c.hive);
        }
        EXPECT_EQ(registry.ReadString(key, "New"), "n");
    }

    // Once the lines are gone, a later write leaves the copy alone.
    test::TempDir::WriteFile(Hive(), damaged);
    ASSERT_TRUE(registry.WriteString(key, "New", "n"));
    ASSERT_TRUE(registry.WriteString(key, "Newer", "m"));
    EXPECT_EQ(test::TempDir::ReadFile(backup), damaged);
    EXPECT_EQ(HiveText().find("C:\\a.wav"), std::string::npos);

    // No copy, no write: the hive stays as it was.
    std::filesystem::remove(backup);
    std::filesystem::create_directory(backup);
    test::TempDir::WriteFile(backup / "in the way", "x");
    test::TempDir::WriteFile(Hive(), damaged);
    EXPECT_FALSE(registry.WriteString(key, "New", "n"));
    EXPECT_EQ(HiveText(), damaged);
}

// Something that is no regular file at the hive's place is refused at once, without being
// opened for reading: a FIFO would block the open until a writer came. The operations run on
// a thread; if they hang, the test keeps opening the FIFO for writing to set them free, and
// fails.
TEST_F(RegistryHiveTest, AFifoAtTheHivesPlaceIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(Hive().c_str(), 0600), 0);
    std::promise<std::vector<bool>> results;
    std::future<std::vector<bool>> done = results.get_future();
    std::thread worker([&] {
        test::TestEventLoop workerEvents;
        const RegistryAccess access(Hive(), workerEvents);
        int type = -1;
        results.set_value({
            access.ReadValue(kSoundKey, "", type).empty() && type == -1,
            !access.Exists("HKEY_CURRENT_USER\\"),
            !access.WriteString(kSoundKey, "", "C:\\a.wav"),
            !access.DeleteValue(kSoundKey, ""),
            !access.OpenKey("HKEY_CURRENT_USER\\Software", true),
        });
    });
    const bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = ::open(Hive().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        worker.join();
        FAIL() << "the operations on the FIFO hive waited for a writer";
    }
    worker.join();
    EXPECT_EQ(done.get(), std::vector<bool>(5, true));
    struct stat info {};
    ASSERT_EQ(::lstat(Hive().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));  // never replaced by a write
    EXPECT_FALSE(std::filesystem::exists(dir / "registry.reg.bak"));

    // A symbolic link to a regular hive is still the hive: it is read and written through.
    std::filesystem::remove(Hive());
    const std::filesystem::path real = dir / "real.reg";
    test::TempDir::WriteFile(real, "REGEDIT4\n");
    std::filesystem::create_symlink(real, Hive());
    ASSERT_TRUE(registry.WriteString("HKEY_CURRENT_USER\\Software", "x", "y"));
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software", "x"), "y");
    EXPECT_TRUE(std::filesystem::is_symlink(Hive()));
    EXPECT_NE(test::TempDir::ReadFile(real).find("[HKEY_CURRENT_USER\\Software]"),
              std::string::npos);
}

TEST_F(RegistryHiveTest, TheUsersHiveLivesInTheirConfigurationDirectory) {
    const struct {
        const char* xdg;
        const char* home;
        std::filesystem::path hive;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/tamsel/registry.reg"},
        {nullptr, "/home/u", "/home/u/.config/tamsel/registry.reg"},
        {"", "/home/u", "/home/u/.config/tamsel/registry.reg"},
        {"relative", "/home/u", "/home/u/.config/tamsel/registry.reg"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserHivePath(c.xdg, c.home), c.hive);
    }
}

TEST_F(RegistryHiveTest, AWriterWaitsWhileAnotherHoldsTheLock) {
    ASSERT_TRUE(registry.WriteString("HKEY_CURRENT_USER\\Software", "first", "1"));
    // Another writer's lock: an open-file-description lock on the lock file.
    const int fd = ::open((Hive().string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &request), 0);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        test::TestEventLoop otherEvents;
        EXPECT_TRUE(RegistryAccess(Hive(), otherEvents)
                        .WriteString("HKEY_CURRENT_USER\\Software", "second", "2"));
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());  // it cannot finish while the lock is held
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software", "second"), "");
    ::close(fd);  // releases the lock
    writer.join();
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software", "first"), "1");
    EXPECT_EQ(registry.ReadString("HKEY_CURRENT_USER\\Software", "second"), "2");
}

TEST_F(RegistryHiveTest, TwoProcessesWritingAtOnceLoseNoValue) {
    constexpr int kProcesses = 2;
    constexpr int kWrites = 500;
    const std::string key = "HKEY_CURRENT_USER\\Software\\Race";
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test::TestEventLoop childEvents;
            const RegistryAccess child(Hive(), childEvents);
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                failures += !child.WriteNumber(
                    key, "p" + std::to_string(p) + "-" + std::to_string(i), p * kWrites + i);
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    std::vector<text::Text> names;
    std::vector<text::ByteSet> data;
    std::vector<int> types;
    EXPECT_EQ(registry.ListValues(key, names, data, types), kProcesses * kWrites);
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
            ASSERT_EQ(registry.ReadNumber(key, name), p * kWrites + i) << name;
        }
    }
    // Nothing is left of the temporary files.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 2);  // the hive and its lock file
}

}  // namespace
}  // namespace tamsel::platform
