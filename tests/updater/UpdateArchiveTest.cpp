// The update archive check on archives built here with libzip, hostile ones included, and
// the unpacking into a staging folder.
#include "updater/UpdateArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "updater/UpdatePlan.h"
#include "updater/ZipDirectory.h"

namespace tamsel::updater {
namespace {

using test::TempDir;
using test::ZipEntry;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Zip(const std::vector<ZipEntry>& entries) {
    return test::ZipBytes(entries);
}

// Text that deflates like real files do, far below the ratio limit.
std::string Varied(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += std::to_string(i * 7919 % 10007) + ' ';
    }
    return text.substr(0, size);
}

using test::Compressible;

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
        // Each entry's data holds the headers of the entries after it and the last one's
        // data: the archive holds that data once and unpacks it five times. Each entry, and the
        // archive, keep to the ratio.
        ArchiveCase{"OverlappingData", [] { return test::OverlappingZip(Varied(3000), 5, false); },
                    ArchiveProblem::OverlappingData, "f02"},
        // The same with a deflated last entry that each of 20 entries unpacks again: about 170
        // to 1 each, and over 1,000 to 1 for the archive (3 MiB, under the total limit).
        ArchiveCase{"OverlappingBomb",
                    [] { return test::OverlappingZip(Compressible(150 << 10), 20, true); },
                    ArchiveProblem::ArchiveRatioTooHigh, ""},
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

std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The archive of one entry named in UTF-8, as Info-ZIP on Linux writes it: the name's bytes
// without the UTF-8 flag, and an Info-ZIP Unicode Path field holding `unicodeName` with the
// check value of `checkedName`.
std::string WithUnicodePath(const std::string& utf8Name, const std::string& unicodeName,
                            const std::string& checkedName) {
    const std::string zip = Zip({{utf8Name, "x"}});
    test::ZipParts parts = test::SplitZip(zip);
    test::CentralRecord& record = parts.records[0];
    EXPECT_NE(record.Flags() & 0x0800, 0);  // libzip marked it as UTF-8
    record.SetFlags(record.Flags() & ~0x0800);
    parts.body[record.LocalHeaderOffset() + 7] &= ~0x08;  // the local header's flag too
    std::string field = "\x75\x70";
    const std::uint32_t crc = Crc32(checkedName);
    const std::size_t length = 5 + unicodeName.size();
    field += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), '\x01'};
    for (int i = 0; i < 4; ++i) {
        field += static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    record.extra += field + unicodeName;
    return test::JoinZip(parts);
}

struct NameCodingCase {
    const char* what;
    std::function<std::string()> make;
    const char* name;  // as the check gives it, UTF-8
};

class EntryNameCodingTest : public testing::TestWithParam<NameCodingCase> {};

TEST_P(EntryNameCodingTest, ReadsTheNameInItsEncoding) {
    const ArchiveCheck check = ReadUpdateArchive(Bytes(GetParam().make()));
    ASSERT_TRUE(check.ok()) << check.entry << " " << check.detail;
    ASSERT_EQ(check.entries.size(), 1u);
    EXPECT_EQ(check.entries[0].name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameCodingTest,
    testing::Values(
        // 说明.txt in GBK, no flag: an archive made on a Chinese Windows.
        NameCodingCase{
            "GbkWithoutFlag",
            [] {
                const std::string zip = Zip({{"\xCB\xB5\xC3\xF7.txt", "x", 0100644, false, true}});
                EXPECT_EQ(test::SplitZip(zip).records[0].Flags() & 0x0800, 0);
                return zip;
            },
            "说明.txt"},
        NameCodingCase{
            "GbkInAFolder",
            [] {
                return Zip({{"\xB8\xFC\xD0\xC2/\xCB\xB5\xC3\xF7.txt", "x", 0100644, false, true}});
            },
            "更新/说明.txt"},
        // 淺 is 9C 5C in GBK: its trail byte is a backslash's, which the name does not hold.
        NameCodingCase{"GbkTrailByteOfABackslash",
                       [] {
                           return Zip({{"\x9C\x5C.txt", "x", 0100644, false, true}});
                       },
                       "淺.txt"},
        NameCodingCase{"Utf8WithFlag",
                       [] {
                           return Zip({{"说明.txt", "x"}});
                       },
                       "说明.txt"},
        NameCodingCase{"Ascii",
                       [] {
                           return Zip({{"README.txt", "x", 0100644, false, true}});
                       },
                       "README.txt"},
        // UTF-8 bytes without the flag, named by a Unicode Path field: read as GBK they would
        // be 璇存槑.txt.
        NameCodingCase{"UnicodePathField",
                       [] { return WithUnicodePath("说明.txt", "说明.txt", "说明.txt"); },
                       "说明.txt"},
        // A field whose check value is not that of the name was written for another name: the
        // name's own bytes count, as GBK.
        NameCodingCase{"StaleUnicodePathField",
                       [] { return WithUnicodePath("说明.txt", "别的.txt", "other.txt"); },
                       "璇存槑.txt"}),
    [](const auto& info) { return std::string(info.param.what); });

// Archivers that write ZIP64 fields for every entry, and a ZIP64 end record.
TEST(ArchiveCheckTest, ReadsZip64Fields) {
    test::ZipParts parts =
        test::SplitZip(Zip({{"README.txt", Varied(2000)}, {"icons/a.png", Varied(3000)}}));
    test::UseZip64Fields(parts);
    const ArchiveCheck check = ReadUpdateArchive(Bytes(test::JoinZip(parts, true)));
    ASSERT_TRUE(check.ok()) << check.entry << " " << check.detail;
    ASSERT_EQ(check.entries.size(), 2u);
    EXPECT_EQ(check.entries[1].name, "icons/a.png");
    EXPECT_EQ(check.entries[1].size, 3000u);
}

// The stretch of each entry from its local header to the end of its data, against the others.
struct OverlapCase {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;  // start, end
    std::optional<std::pair<std::size_t, std::size_t>> overlap;
};

class FindOverlapTest : public testing::TestWithParam<OverlapCase> {};

TEST_P(FindOverlapTest, FindsSharedBytes) {
    std::vector<DirectoryEntry> entries;
    for (const auto& [start, end] : GetParam().stretches) {
        DirectoryEntry entry;
        entry.headerOffset = start;
        entry.dataEnd = end;
        entries.push_back(entry);
    }
    EXPECT_EQ(FindOverlap(entries), GetParam().overlap);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, FindOverlapTest,
    testing::Values(
        OverlapCase{"BackToBack", {{0, 40}, {40, 90}, {90, 95}}, std::nullopt},
        OverlapCase{"OutOfOrder", {{90, 95}, {0, 40}, {40, 90}}, std::nullopt},
        OverlapCase{"Same", {{0, 40}, {0, 40}}, std::pair<std::size_t, std::size_t>{0, 1}},
        OverlapCase{"ByOneByte", {{0, 41}, {40, 90}}, std::pair<std::size_t, std::size_t>{0, 1}},
        // The long first stretch covers the third, past a second that it also
        // covers.
        OverlapCase{
            "Nested", {{50, 60}, {0, 1000}, {70, 80}}, std::pair<std::size_t, std::size_t>{0, 1}},
        OverlapCase{"FarApart",
                    {{0, 1000}, {2000, 2100}, {500, 600}},
                    std::pair<std::size_t, std::size_t>{0, 2}}),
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

// Cancel stops the unpacking between two blocks of one entry: nothing more is written.
TEST(UnpackTest, CancelStopsWithinAnEntry) {
    TempDir dir;
    const std::string big = Varied(1 << 20);
    test::BuildZip(dir / "a.zip", {{"first", big}, {"second", "2"}});
    std::filesystem::create_directory(dir / "out");
    std::atomic<bool> cancel{false};
    std::vector<UnpackProgress> seen;
    UnpackWatch watch{&cancel,
                      [&](const UnpackProgress& progress) {
                          seen.push_back(progress);
                          if (progress.unpacked > 0) {
                              cancel = true;
                          }
                      },
                      std::chrono::milliseconds(0)};

    const ArchiveCheck check = UnpackUpdateArchive(dir / "a.zip", dir / "out", {}, watch);

    EXPECT_EQ(check.problem, ArchiveProblem::Cancelled);
    EXPECT_EQ(check.entry, "first");
    // The report that cancelled came after the first block; none came after it.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].unpacked, 0u);
    EXPECT_EQ(seen[1].total, big.size() + 1);
    EXPECT_LT(seen[1].unpacked, big.size());
    EXPECT_EQ(std::filesystem::file_size(dir / "out/first"), seen[1].unpacked);
    EXPECT_FALSE(std::filesystem::exists(dir / "out/second"));
}

TEST(UnpackTest, CancelBeforeAnEntryWritesNothing) {
    TempDir dir;
    test::BuildZip(dir / "a.zip", {{"first", "1"}, {"second", "2"}});
    std::filesystem::create_directory(dir / "out");
    std::atomic<bool> cancel{true};
    EXPECT_EQ(UnpackUpdateArchive(dir / "a.zip", dir / "out", {}, {&cancel, {}}).problem,
              ArchiveProblem::Cancelled);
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
