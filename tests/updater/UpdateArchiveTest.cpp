// The update archive check on archives built here with libzip, hostile ones included, and
// the unpacking into a staging folder.
#include "updater/UpdateArchive.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "updater/UpdatePlan.h"

namespace tamsel::updater {
namespace {

using test::TempDir;
using test::ZipEntry;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Zip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    test::BuildZip(dir / "a.zip", entries);
    return TempDir::ReadFile(dir / "a.zip");
}

struct NameCase {
    const char* name;
    bool safe;
};

class EntryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, StaysInsideOrNot) {
    EXPECT_EQ(IsSafeEntryName(GetParam().name), GetParam().safe) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    testing::Values(NameCase{"README.txt", true}, NameCase{"icons/tamsel.png", true},
                    NameCase{"icons/", true}, NameCase{"a..b/c...", true},
                    NameCase{"说明.txt", true}, NameCase{"", false}, NameCase{"/", false},
                    NameCase{"/etc/passwd", false}, NameCase{"../x", false},
                    NameCase{"a/../../x", false}, NameCase{"a/..", false}, NameCase{"./x", false},
                    NameCase{"a//b", false}, NameCase{"..\\x", false}, NameCase{"a\\b", false},
                    NameCase{"a/b//", false}, NameCase{".tamsel-update-x/y", false},
                    NameCase{".tamsel-update", false}, NameCase{"x/.tamsel-update", true}));

struct ArchiveCase {
    const char* what;
    std::function<std::string()> make;
    ArchiveProblem problem;
    const char* entry;
};

class ArchiveCheckTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveCheckTest, RefusesWhatCouldHarm) {
    const ArchiveCase& c = GetParam();
    ArchiveLimits limits;
    limits.maxUnpackedBytes = 4u << 20;  // small enough for a test to cross it
    const ArchiveCheck check = ReadUpdateArchive(Bytes(c.make()), limits);
    EXPECT_EQ(check.problem, c.problem) << check.entry << " " << check.detail;
    EXPECT_EQ(check.entry, c.entry);
}

const std::string kZeros(4u << 20, '\0');

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveCheckTest,
    testing::Values(
        ArchiveCase{"Good",
                    [] {
                        return Zip({{"README.txt", "hello"},
                                    {"icons/", ""},
                                    {"icons/a.png", "\x89PNG picture", 0100755},
                                    {"empty", ""}});
                    },
                    ArchiveProblem::None, ""},
        ArchiveCase{"ZipSlip",
                    [] {
                        return Zip({{"ok", "1"}, {"../evil", "x"}});
                    },
                    ArchiveProblem::UnsafeName, "../evil"},
        ArchiveCase{"Absolute",
                    [] {
                        return Zip({{"/tmp/evil", "x"}});
                    },
                    ArchiveProblem::UnsafeName, "/tmp/evil"},
        ArchiveCase{"DeepSlip",
                    [] {
                        return Zip({{"a/b/../../../evil", "x"}});
                    },
                    ArchiveProblem::UnsafeName, "a/b/../../../evil"},
        ArchiveCase{"SymbolicLink",
                    [] {
                        return Zip({{"link", "/etc", 0120777}});
                    },
                    ArchiveProblem::SymbolicLink, "link"},
        ArchiveCase{"FolderWithData",
                    [] {
                        return Zip({{"folder", "data a folder cannot hold", 0040755}});
                    },
                    ArchiveProblem::DamagedEntry, "folder"},
        ArchiveCase{"Fifo",
                    [] {
                        return Zip({{"pipe", "", 0010644}});
                    },
                    ArchiveProblem::SpecialFile, "pipe"},
        ArchiveCase{"Repeated",
                    [] {
                        return Zip({{"a", "1"}, {"b", "2"}, {"a/", ""}});
                    },
                    ArchiveProblem::NameConflict, "a"},
        ArchiveCase{"FileWhereAFolderIsNeeded",
                    [] {
                        return Zip({{"a", "1"}, {"a/b", "2"}});
                    },
                    ArchiveProblem::NameConflict, "a"},
        // 4 MiB of zeros deflate to a few KiB: far over 200 times.
        ArchiveCase{"Bomb",
                    [] {
                        return Zip({{"zeros", kZeros.substr(0, 1 << 20)}});
                    },
                    ArchiveProblem::RatioTooHigh, "zeros"},
        ArchiveCase{"OverTheTotal",
                    [] {
                        std::string noise(3u << 20, '\0');
                        for (std::size_t i = 0; i < noise.size(); ++i) {
                            noise[i] = static_cast<char>((i * 2654435761u) >> 13);
                        }
                        return Zip({{"a", noise, 0100644, true}, {"b", noise, 0100644, true}});
                    },
                    ArchiveProblem::TooLarge, "b"},
        // The headers claim 100 bytes; the data unpacks to 200 KiB.
        ArchiveCase{"LyingHeader",
                    [] {
                        std::string zip = Zip({{"a", std::string(200 << 10, 'a') + "b"}});
                        test::SetDeclaredSizes(zip, 100);
                        return zip;
                    },
                    ArchiveProblem::DamagedEntry, "a"},
        ArchiveCase{"FlippedByte",
                    [] {
                        std::string zip = Zip({{"a", std::string(4000, 'q'), 0100644, true}});
                        zip[zip.find("qqqq") + 100] = 'Q';
                        return zip;
                    },
                    ArchiveProblem::DamagedEntry, "a"},
        ArchiveCase{"Truncated",
                    [] {
                        const std::string zip = Zip({{"a", std::string(4000, 'q')}});
                        return zip.substr(0, zip.size() / 2);
                    },
                    ArchiveProblem::NotAnArchive, ""},
        ArchiveCase{"NotAZip", [] { return std::string("<html>404 not found</html>"); },
                    ArchiveProblem::NotAnArchive, ""},
        ArchiveCase{"Empty", [] { return std::string(); }, ArchiveProblem::NotAnArchive, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ArchiveCheckTest, GivesEveryEntryWithItsMode) {
    const std::string zip = Zip({{"bin/", ""},
                                 {"bin/tamsel",
                                  "\x7F"
                                  "ELF",
                                  0100755},
                                 {"x", "1"}});
    const ArchiveCheck check = ReadUpdateArchive(Bytes(zip));
    ASSERT_TRUE(check.ok());
    ASSERT_EQ(check.entries.size(), 3u);
    EXPECT_TRUE(check.entries[0].folder);
    EXPECT_EQ(check.entries[0].name, "bin");
    EXPECT_EQ(check.entries[1].mode, 0755u);
    EXPECT_EQ(check.entries[2].mode, 0644u);
    EXPECT_EQ(check.entries[2].size, 1u);
}

// Text that deflates like real files do, far below the ratio limit.
std::string Varied(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += std::to_string(i * 7919 % 10007) + ' ';
    }
    return text.substr(0, size);
}

TEST(UnpackTest, WritesEveryEntryIntoTheFolder) {
    TempDir dir;
    test::BuildZip(dir / "a.zip", {{"README.txt", "hello"},
                                   {"bin/tamsel", "program", 0100755},
                                   {"icons/", ""},
                                   {"icons/a.png", Varied(5000)}});
    std::filesystem::create_directory(dir / "out");
    const ArchiveCheck check = UnpackUpdateArchive(dir / "a.zip", dir / "out");
    ASSERT_TRUE(check.ok()) << check.entry << check.detail;
    EXPECT_EQ(test::ListingWithHashes(dir / "out").size(), 5u);
    EXPECT_EQ(TempDir::ReadFile(dir / "out/README.txt"), "hello");
    EXPECT_EQ(TempDir::ReadFile(dir / "out/icons/a.png"), Varied(5000));
    EXPECT_EQ(std::filesystem::status(dir / "out/bin/tamsel").permissions(),
              std::filesystem::perms(0755));
    EXPECT_EQ(std::filesystem::status(dir / "out/README.txt").permissions(),
              std::filesystem::perms(0644));
}

// Nothing of a refused archive is written: the names are checked before any data.
TEST(UnpackTest, RefusedArchiveWritesNothing) {
    TempDir dir;
    test::BuildZip(dir / "a.zip", {{"first", "1"}, {"second", "2"}, {"link", "/", 0120777}});
    std::filesystem::create_directory(dir / "out");
    EXPECT_EQ(UnpackUpdateArchive(dir / "a.zip", dir / "out").problem,
              ArchiveProblem::SymbolicLink);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

struct PlanCase {
    const char* argument;
    bool valid;
};

class UpdatePlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(UpdatePlanTest, ParsesTheThreeFields) {
    const auto plan = ParseUpdatePlan(GetParam().argument);
    EXPECT_EQ(plan.has_value(), GetParam().valid) << GetParam().argument;
    if (plan) {
        EXPECT_EQ(plan->archiveUrl, "http://127.0.0.1:8/TamselExpress.zip");
        EXPECT_EQ(plan->pageUrl, "http://127.0.0.1:8/336_280.htm");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UpdatePlanTest,
    testing::Values(
        PlanCase{"http://127.0.0.1:8/TamselExpress.zip,http://127.0.0.1:8/336_280.htm,空", true},
        PlanCase{"http://127.0.0.1:8/TamselExpress.zip,http://127.0.0.1:8/336_280.htm,\xBF\xD5",
                 true},
        PlanCase{"http://127.0.0.1:8/TamselExpress.zip,http://127.0.0.1:8/336_280.htm", false},
        PlanCase{"http://127.0.0.1:8/TamselExpress.zip,http://127.0.0.1:8/336_280.htm,x", false},
        PlanCase{"file:///etc/passwd,http://127.0.0.1:8/336_280.htm,空", false},
        PlanCase{"http://a,http://b,空,", false}, PlanCase{"", false}));

// The command line as main receives it: the one argument's bytes as they are, so the GBK
// "空" (BF D5) works as well as the UTF-8 one; any other count of arguments is refused.
struct CommandLineCase {
    std::vector<const char*> argv;
    bool valid;
};

class UpdatePlanCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(UpdatePlanCommandLineTest, TakesTheOneArgumentAsBytes) {
    std::vector<const char*> argv = GetParam().argv;
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    const auto plan = UpdatePlanFromCommandLine(argc, argv.data());
    EXPECT_EQ(plan.has_value(), GetParam().valid);
    if (plan) {
        EXPECT_EQ(plan->archiveUrl, "http://127.0.0.1:8/TamselExpress.zip");
        EXPECT_EQ(plan->pageUrl, "http://127.0.0.1:8/336_280.htm");
    }
}

constexpr const char* kUtf8Argument =
    "http://127.0.0.1:8/TamselExpress.zip,http://127.0.0.1:8/336_280.htm,\xE7\xA9\xBA";
constexpr const char* kGbkArgument =
    "http://127.0.0.1:8/TamselExpress.zip,http://127.0.0.1:8/336_280.htm,\xBF\xD5";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UpdatePlanCommandLineTest,
    testing::Values(CommandLineCase{{"/opt/tamsel/Update", kUtf8Argument}, true},
                    CommandLineCase{{"/opt/tamsel/Update", kGbkArgument}, true},
                    CommandLineCase{{"/opt/tamsel/Update"}, false},
                    CommandLineCase{{"/opt/tamsel/Update", kGbkArgument, "-style"}, false},
                    CommandLineCase{{"/opt/tamsel/Update", "http://a,http://b,x"}, false}));

TEST(UpdatePlanTest, RestartsAgainstTheSameVendor) {
    EXPECT_EQ(RestartArguments({"http://127.0.0.1:8/TamselExpress.zip", "http://x/p.htm"}),
              (std::vector<std::string>{"--vendor", "http://127.0.0.1:8"}));
    EXPECT_TRUE(RestartArguments({"http://127.0.0.1:8/other.zip", "http://x/p.htm"}).empty());
}

}  // namespace
}  // namespace tamsel::updater
