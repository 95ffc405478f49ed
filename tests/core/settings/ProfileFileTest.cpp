/*
 * Tests how ReadProfileString, WriteProfileString and WriteProfileStrings work on profile files on
 * disk. Each result carries a ProfileStatus, with a detail text on failure. A read never creates a
 * file and falls back to the default when the file or key is missing. A write reads the whole
 * file, changes only the entries it is given, and puts the new text in a new file that takes the
 * old file's name. Every failure, whether from bad input, an unreadable path or a missing folder,
 * leaves the old file as it was. NamesIn checks that no stray temporary is left behind.
 */
#include "core/settings/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Gbk.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;
using test::G;
using test::TempDir;

// Lists the file names in `dir`, sorted so the checks do not depend on directory order, to prove
// that a write left no extra file.
std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProfileFile, MissingFileGivesTheDefaultWithoutTrailingBlanks) {
    TempDir dir;
    // Only trailing blanks are cut from the default: "  fallback \t " comes back as "  fallback",
    // and its leading blanks stay.
    const auto read = ReadProfileString(dir / "none.ini", "S", "k", "  fallback \t ");
    EXPECT_EQ(read.status, ProfileStatus::NotFound);
    EXPECT_FALSE(read.found());
    EXPECT_EQ(read.value, "  fallback");
    EXPECT_TRUE(NamesIn(dir.path()).empty()) << "a read must not create the file";
}

TEST(ProfileFile, MissingKeyGivesTheDefault) {
    TempDir dir;
    TempDir::WriteFile(dir / "a.ini", "[S]\r\nk=v\r\n");
    const auto read = ReadProfileString(dir / "a.ini", "S", "other", "d");
    EXPECT_EQ(read.status, ProfileStatus::NotFound);
    EXPECT_EQ(read.value, "d");
    // Section and key names match regardless of ASCII case, so "s" and "K" find k=v under [S].
    const auto found = ReadProfileString(dir / "a.ini", "s", "K", "d");
    EXPECT_TRUE(found.found());
    EXPECT_EQ(found.value, "v");
}

TEST(ProfileFile, WriteCreatesTheFileWithCrLfLines) {
    TempDir dir;
    const auto file = dir / "new.ini";
    // Writing to a missing file creates it, with a CRLF header line and a CRLF entry line.
    const auto result = WriteProfileString(file, G("常用查询"), "Button1", G("顺丰"));
    ASSERT_TRUE(result.ok()) << result.detail;
    EXPECT_EQ(TempDir::ReadFile(file), G("[常用查询]\r\nButton1=顺丰\r\n"));
    EXPECT_EQ(ReadProfileString(file, G("常用查询"), "BUTTON1", "").value, G("顺丰"));
    // Only new.ini is left, so the write removed or renamed whatever temporary file it used.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"new.ini"}) << "no temporary left";
}

TEST(ProfileFile, WriteKeepsEveryOtherByte) {
    TempDir dir;
    const auto file = dir / "keep.ini";
    // The file mixes LF and CRLF lines and has a comment, a blank line and blanks around "name =
    // 张三 ". All of it must survive, and only the Button1 line may change.
    const std::string before =
        G("; 说明\n[其它]\nname = 张三 \n\n[常用查询]\r\nButton1=圆通\r\nButton2=韵达\r\n");
    TempDir::WriteFile(file, before);
    ASSERT_TRUE(WriteProfileString(file, G("常用查询"), "Button1", G("顺丰")).ok());
    EXPECT_EQ(TempDir::ReadFile(file),
              G("; 说明\n[其它]\nname = 张三 \n\n[常用查询]\r\nButton1=顺丰\r\nButton2=韵达\r\n"));
    // Reading trims the blanks around key and value, so "name = 张三 " gives "张三".
    EXPECT_EQ(ReadProfileString(file, G("其它"), "NAME", "").value, G("张三"));
}

TEST(ProfileFile, SeveralKeysGoInOneReplacement) {
    TempDir dir;
    const auto file = dir / "many.ini";
    TempDir::WriteFile(file, "[S]\r\nb=old\r\n");
    // The existing key b is replaced in place, while a and c are appended after it in the order
    // given.
    ASSERT_TRUE(WriteProfileStrings(file, "S", {{"a", "1"}, {"b", "2"}, {"c", "3"}}).ok());
    EXPECT_EQ(TempDir::ReadFile(file), "[S]\r\nb=2\r\na=1\r\nc=3\r\n");
}

TEST(ProfileFile, ABadEntryWritesNothing) {
    TempDir dir;
    const auto file = dir / "bad.ini";
    TempDir::WriteFile(file, "[S]\r\na=keep\r\n");
    // The second value holds a line break that would start a [T] section. The whole batch is
    // refused, so even the valid "a" is not written.
    const auto result = WriteProfileStrings(file, "S", {{"a", "new"}, {"b", "x\r\n[T]"}});
    EXPECT_EQ(result.status, ProfileStatus::BadEntry);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_EQ(TempDir::ReadFile(file), "[S]\r\na=keep\r\n");
}

TEST(ProfileFile, AnUnreadableFileIsNeitherReadNorOverwritten) {
    TempDir dir;
    // A directory stands at the profile path. The read reports ReadFailed and returns the default.
    // The write also reports ReadFailed, because it reads before it writes, and leaves the
    // directory and its contents alone.
    const auto path = dir / "folder.ini";
    fs::create_directory(path);
    TempDir::WriteFile(path / "inside", "x");
    const auto read = ReadProfileString(path, "S", "k", "d");
    EXPECT_EQ(read.status, ProfileStatus::ReadFailed);
    EXPECT_EQ(read.value, "d");
    const auto write = WriteProfileString(path, "S", "k", "v");
    EXPECT_EQ(write.status, ProfileStatus::ReadFailed);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(TempDir::ReadFile(path / "inside"), "x");
}

TEST(ProfileFile, WriteIntoAMissingDirectoryFails) {
    TempDir dir;
    // When the parent folder is missing, the write gives WriteFailed with a detail and creates
    // nothing, not even the "no" folder.
    const auto result = WriteProfileString(dir / "no" / "such.ini", "S", "k", "v");
    EXPECT_EQ(result.status, ProfileStatus::WriteFailed);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_TRUE(NamesIn(dir.path()).empty());
}

TEST(ProfileFile, WriteReplacesTheFileInsteadOfRewritingIt) {
    TempDir dir;
    const auto file = dir / "swap.ini";
    TempDir::WriteFile(file, "[S]\r\nk=old\r\n");
    // A reader that has the old file open keeps seeing the old text whole: the new text goes
    // into a new file that takes the name, never into the old file's bytes.
    const int reader = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(WriteProfileString(file, "S", "k", "new").ok());
    char buffer[64] = {};
    // Reading at offset 0 through the descriptor opened earlier sees the old file's bytes. If the
    // write had changed the old file in place, this would show "new".
    const ssize_t n = ::pread(reader, buffer, sizeof buffer, 0);
    ::close(reader);
    // n is clamped at 0, so a failed pread that returns -1 gives an empty string rather than a
    // huge length.
    EXPECT_EQ(std::string(buffer, std::size_t(std::max<ssize_t>(n, 0))), "[S]\r\nk=old\r\n");
    EXPECT_EQ(TempDir::ReadFile(file), "[S]\r\nk=new\r\n");
}

TEST(ProfileFile, ExistingPermissionsAreKept) {
    TempDir dir;
    const auto file = dir / "mode.ini";
    TempDir::WriteFile(file, "[S]\r\n");
    // The file gets mode 0640, and the replacement must carry the same mode rather than the
    // default for new files.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteProfileString(file, "S", "k", "v").ok());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ProfileFile, ASymbolicLinkStaysALink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    TempDir::WriteFile(dir / "real" / "target.ini", "[S]\r\nk=old\r\n");
    // The link's target is relative: link.ini points to real/target.ini.
    fs::create_symlink(fs::path("real") / "target.ini", dir / "link.ini");
    ASSERT_TRUE(WriteProfileString(dir / "link.ini", "S", "k", "new").ok());
    // The write goes through the link to its target, and the name link.ini stays a symbolic link.
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(TempDir::ReadFile(dir / "real" / "target.ini"), "[S]\r\nk=new\r\n");
    // The target's folder holds only the target afterwards, so no temporary is left beside it.
    EXPECT_EQ(NamesIn(dir / "real"), std::vector<std::string>{"target.ini"});
}

}  // namespace
}  // namespace tamsel::settings
