// One whole update against the demo vendor service program: the download, the check, the
// staging and the move into place. A refused or broken update leaves the program directory
// byte for byte as it was, which a listing with hashes taken before and after shows; an
// update killed at any step of its move into place leaves, after the next start, entirely the
// old files or entirely the new ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "support/CrashAt.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"
#include "support/ZipBuilder.h"
#include "updater/Download.h"
#include "updater/InterruptedUpdate.h"
#include "updater/RunUpdate.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::VendorServiceProcess;
using test::ZipEntry;

// A program directory as an installed program leaves it, with a space in its path.
fs::path SeedProgramDir(const TempDir& dir) {
    const fs::path program = dir / "Tamsel program";
    fs::remove_all(program);
    fs::create_directories(program / "icons");
    TempDir::WriteFile(program / "tamsel", "the program");
    TempDir::WriteFile(program / "Update", "the updater");
    TempDir::WriteFile(program / "Date.edb", std::string(4096, '\x01'));
    TempDir::WriteFile(program / "Config.ini", "[x]\r\n");
    TempDir::WriteFile(program / "icons/tamsel.png", "old icon");
    return program;
}

UpdatePlan PlanFor(const VendorServiceProcess& service) {
    return {service.Url() + "/TamselExpress.zip", service.Url() + "/336_280.htm"};
}

// Bytes of an archive built here, with the files of a real update.
std::string ArchiveOf(std::vector<ZipEntry> extra) {
    std::vector<ZipEntry> entries = {{"tamsel", "new program", 0100755},
                                     {"icons/tamsel.png", "new icon"}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    TempDir dir;
    test::BuildZip(dir / "a.zip", entries);
    return TempDir::ReadFile(dir / "a.zip");
}

// A message as the user reads it: Chinese sentences, which a library's English words or a
// path may follow in brackets (“names” quoted from the archive aside): outside the brackets
// and quotes, no Latin words but units, and no path.
bool IsChineseSentence(const std::string& message) {
    std::string outside;
    for (std::size_t at = 0; at < message.size();) {
        bool skipped = false;
        for (const auto& [open, close] : {std::pair{"（", "）"}, std::pair{"“", "”"}}) {
            if (message.compare(at, std::strlen(open), open) == 0) {
                const std::size_t end = message.find(close, at);
                if (end == std::string::npos || end == at + std::strlen(open)) {
                    return false;  // unclosed, or empty brackets
                }
                at = end + std::strlen(close);
                skipped = true;
                break;
            }
        }
        if (!skipped) {
            outside += message[at++];
        }
    }
    std::string word;
    for (const char c : outside + " ") {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += c;
            continue;
        }
        if (!word.empty() && word != "GB" && word != "KB" && word != "MB") {
            return false;
        }
        word.clear();
    }
    return outside.find('/') == std::string::npos && outside.find("。") != std::string::npos &&
           outside.size() > 6;
}

struct HostileCase {
    const char* what;
    // The archive to serve; the service's own when empty.
    std::function<std::string()> archive;
    std::vector<std::string> options;  // further service options
    const char* message;               // a part of the message the user reads
};

class HostileUpdateTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileUpdateTest, LeavesTheProgramDirectoryAsItWas) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    std::vector<std::string> options = c.options;
    if (c.archive) {
        TempDir::WriteFile(dir / "served.zip", c.archive());
        options.insert(options.end(), {"--archive", (dir / "served.zip").string()});
    }
    VendorServiceProcess service(options);
    const auto before = test::ListingWithHashes(program);
    std::atomic<bool> cancel{false};

    const UpdateOutcome outcome = RunUpdate(PlanFor(service), program, {}, cancel);

    EXPECT_EQ(outcome.result, UpdateResult::Failed);
    EXPECT_TRUE(IsChineseSentence(outcome.message)) << outcome.message;
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    EXPECT_TRUE(outcome.message.ends_with(kUnchangedNote)) << outcome.message;
    EXPECT_EQ(test::ListingWithHashes(program), before);
    EXPECT_FALSE(fs::exists(dir / "outside"));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileUpdateTest,
    testing::Values(
        HostileCase{"ZipSlip",
                    [] {
                        return ArchiveOf({{"../outside/evil.sh", "#!/bin/sh\n"}});
                    },
                    {},
                    "会写到程序目录之外"},
        HostileCase{"SymbolicLink",
                    [] {
                        return ArchiveOf({{"icons/link", "/etc", 0120777}});
                    },
                    {},
                    "是符号链接"},
        HostileCase{"Bomb",
                    [] {
                        return ArchiveOf({{"zeros.bin", std::string(8 << 20, '\0')}});
                    },
                    {},
                    "压缩比超过 200"},
        // The service announces the whole archive and drops the connection half-way.
        HostileCase{"CutDownload", nullptr, {"--cut-archive-after", "2000"}, "没有下载完整"},
        // The central directory garbled: not readable as an archive at all.
        HostileCase{"Corrupt",
                    [] {
                        std::string zip = ArchiveOf({});
                        for (auto at = zip.find("PK\x01\x02"); at != std::string::npos;
                             at = zip.find("PK\x01\x02", at)) {
                            zip.replace(at, 2, "XX");
                        }
                        return zip;
                    },
                    {},
                    "更新包已损坏"},
        // One byte of stored data changed: its CRC fails while unpacking.
        HostileCase{
            "DamagedData",
            [] {
                std::string zip = ArchiveOf({{"data", std::string(5000, 'd'), 0100644, true}});
                zip[zip.find("ddddd") + 2500] = 'D';
                return zip;
            },
            {},
            "已损坏"},
        HostileCase{
            "Missing", nullptr, {"--archive", "/nonexistent/TamselExpress.zip"}, "HTTP 404"},
        // Entries whose data overlap: each holds the local headers of the entries after it.
        HostileCase{"OverlappingData",
                    [] { return test::OverlappingZip(std::string(3000, 'a'), 3, false); },
                    {},
                    "“f02”与“f01”共用同一段数据"},
        // 60 entries that each unpack the same deflated megabyte (about 170 to 1): a few KB
        // that would unpack to 60 MiB.
        HostileCase{"OverlappingBomb",
                    [] { return test::OverlappingZip(test::Compressible(1 << 20), 60, true); },
                    {},
                    "超过自身大小的 200 倍"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(GoodUpdateTest, PutsTheFilesInPlaceAndLeavesTheRest) {
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    VendorServiceProcess service;
    auto before = test::ListingWithHashes(program);
    std::vector<DownloadProgress> progress;
    std::atomic<bool> cancel{false};

    const UpdateOutcome outcome =
        RunUpdate(PlanFor(service), program,
                  {.download = [&](const DownloadProgress& p) { progress.push_back(p); }}, cancel);

    ASSERT_EQ(outcome.result, UpdateResult::Installed) << outcome.message;
    EXPECT_EQ(outcome.installed,
              (std::vector<std::string>{"README.txt", "VERSION", "icons/tamsel.png",
                                        "images/contact.gif"}));
    EXPECT_NE(outcome.message.find("4 个文件"), std::string::npos) << outcome.message;
    // The archive's files, byte for byte as built.
    EXPECT_EQ(TempDir::ReadFile(program / "icons/tamsel.png"),
              TempDir::ReadFile(fs::path(TAMSEL_TEST_SOURCE_DIR) / "resources/icons/tamsel.png"));
    EXPECT_EQ(TempDir::ReadFile(program / "VERSION"), "1.2\n");
    // Everything else as it was, and no staging folder left.
    auto after = test::ListingWithHashes(program);
    for (const char* added : {"README.txt", "VERSION", "images", "images/contact.gif"}) {
        EXPECT_EQ(after.erase(added), 1u) << added;
    }
    after.erase("icons/tamsel.png");
    before.erase("icons/tamsel.png");
    EXPECT_EQ(after, before);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().received, fs::file_size(VendorServiceProcess::BuiltArchive()));
}

// A slow download reports its progress at most every kProgressInterval, however many chunks
// arrive, and once more at the end with the whole archive.
TEST(GoodUpdateTest, ProgressComesAtMostEveryIntervalAndOnceAtTheEnd) {
    TempDir dir;
    // About half a second for the whole archive, in many small chunks.
    VendorServiceProcess service({"--archive-rate", "12000"});
    const auto size = fs::file_size(VendorServiceProcess::BuiltArchive());
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<DownloadProgress> progress;
    std::atomic<bool> cancel{false};

    const DownloadResult result = DownloadToFile(
        service.Url() + "/TamselExpress.zip", dir / "archive.zip",
        [&](const DownloadProgress& p) {
            times.push_back(std::chrono::steady_clock::now());
            progress.push_back(p);
        },
        cancel, size * 2);

    ASSERT_EQ(result.status, DownloadStatus::Complete) << result.detail;
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back().received, size);
    EXPECT_EQ(progress.back().total, size);
    // Every report but the final one waited for the interval after the one before.
    for (std::size_t i = 1; i + 1 < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], kProgressInterval) << "report " << i;
    }
}

TEST(GoodUpdateTest, CancelledDownloadChangesNothing) {
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    // About two seconds for the whole archive.
    VendorServiceProcess service({"--archive-rate", "3000"});
    const auto before = test::ListingWithHashes(program);
    std::atomic<bool> cancel{false};

    const UpdateOutcome outcome = RunUpdate(PlanFor(service), program,
                                            {.download =
                                                 [&](const DownloadProgress& p) {
                                                     if (p.received > 0) {
                                                         cancel = true;
                                                     }
                                                 }},
                                            cancel);

    EXPECT_EQ(outcome.result, UpdateResult::Cancelled) << outcome.message;
    EXPECT_EQ(test::ListingWithHashes(program), before);
}

// Names without the UTF-8 flag are GBK, as an archive made on a Chinese Windows has them.
TEST(GoodUpdateTest, InstallsGbkNamesUnderTheirChineseNames) {
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    TempDir::WriteFile(
        dir / "served.zip",
        ArchiveOf({{"\xCB\xB5\xC3\xF7.txt", "readme", 0100644, false, true},
                   {"\xB8\xFC\xD0\xC2/\xC8\xD5\xD6\xBE", "log", 0100644, false, true}}));
    VendorServiceProcess service({"--archive", (dir / "served.zip").string()});
    std::atomic<bool> cancel{false};

    const UpdateOutcome outcome = RunUpdate(PlanFor(service), program, {}, cancel);

    ASSERT_EQ(outcome.result, UpdateResult::Installed) << outcome.message;
    EXPECT_EQ(TempDir::ReadFile(program / "说明.txt"), "readme");
    EXPECT_EQ(TempDir::ReadFile(program / "更新/日志"), "log");
    EXPECT_NE(std::find(outcome.installed.begin(), outcome.installed.end(), "说明.txt"),
              outcome.installed.end());
}

// Cancel during the unpacking ends the update there, not after the last entry.
TEST(GoodUpdateTest, CancelDuringTheUnpackingStopsItAndChangesNothing) {
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    TempDir::WriteFile(dir / "served.zip",
                       ArchiveOf({{"big", test::Compressible(8 << 20)}, {"last", "x"}}));
    VendorServiceProcess service({"--archive", (dir / "served.zip").string()});
    const auto before = test::ListingWithHashes(program);
    std::atomic<bool> cancel{false};
    std::vector<UnpackProgress> unpacking;
    bool installing = false;

    const UpdateOutcome outcome = RunUpdate(PlanFor(service), program,
                                            {.unpack =
                                                 [&](const UnpackProgress& p) {
                                                     unpacking.push_back(p);
                                                     cancel = true;
                                                 },
                                             .installing = [&] { installing = true; }},
                                            cancel);

    EXPECT_EQ(outcome.result, UpdateResult::Cancelled) << outcome.message;
    EXPECT_EQ(outcome.message, std::string("更新已取消。") + std::string(kUnchangedNote));
    // Cancelled at the report of the unpacking's start: no byte was unpacked after it.
    ASSERT_EQ(unpacking.size(), 1u);
    EXPECT_EQ(unpacking[0].unpacked, 0u);
    EXPECT_GT(unpacking[0].total, 8u << 20);
    EXPECT_FALSE(installing);
    EXPECT_EQ(test::ListingWithHashes(program), before);
}

// Whatever goes wrong, the user reads a Chinese sentence that says what; a library's words or
// a path only follow in brackets.
struct MessageCase {
    const char* what;
    std::function<void(const fs::path& program)> prepare;
    std::function<std::string()> archive;  // the service's own when empty
    const char* says;                      // the Chinese part that says what went wrong
};

class UpdateMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(UpdateMessageTest, IsAChineseSentenceThatSaysWhatWentWrong) {
    const MessageCase& c = GetParam();
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    if (c.prepare) {
        c.prepare(program);
    }
    std::vector<std::string> options;
    if (c.archive) {
        TempDir::WriteFile(dir / "served.zip", c.archive());
        options = {"--archive", (dir / "served.zip").string()};
    }
    VendorServiceProcess service(options);
    std::atomic<bool> cancel{false};

    const UpdateOutcome outcome = RunUpdate(PlanFor(service), program, {}, cancel);

    EXPECT_EQ(outcome.result, UpdateResult::Failed);
    EXPECT_TRUE(IsChineseSentence(outcome.message)) << outcome.message;
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UpdateMessageTest,
    testing::Values(
        // The update's images/contact.gif would go through a link to another folder.
        MessageCase{"LinkedFolder",
                    [](const fs::path& program) {
                        fs::create_directory_symlink("/tmp", program / "images");
                    },
                    nullptr, "“images/contact.gif”无法放入程序目录：“images”不是文件夹（/"},
        MessageCase{"FolderWhereAFileGoes",
                    [](const fs::path& program) { fs::create_directory(program / "VERSION"); },
                    nullptr, "“VERSION”是文件夹（/"},
        MessageCase{
            "LyingHeader", nullptr,
            [] {
                std::string zip = test::ZipBytes({{"a", std::string(200 << 10, 'a') + "b"}});
                test::SetDeclaredSizes(zip, 100);
                return zip;
            },
            "“a”已损坏（解压出的数据比声明的多）"},
        // An end record and nothing else: an archive without entries.
        MessageCase{"NoEntries", nullptr,
                    [] { return std::string("PK\x05\x06") + std::string(18, '\0'); },
                    "更新包已损坏，无法读取（其中没有任何条目）"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(UpdateMessageTest, UnreachableServerIsToldInChinese) {
    TempDir dir;
    const fs::path program = SeedProgramDir(dir);
    const std::string base = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort());
    std::atomic<bool> cancel{false};
    const UpdateOutcome outcome =
        RunUpdate({base + "/TamselExpress.zip", base + "/336_280.htm"}, program, {}, cancel);
    EXPECT_EQ(outcome.result, UpdateResult::Failed);
    EXPECT_TRUE(IsChineseSentence(outcome.message)) << outcome.message;
    EXPECT_TRUE(outcome.message.starts_with("无法下载更新包（")) << outcome.message;
}

// The updater killed at every step of its move into place (a child process, killed just before
// its n-th change on disk), and the next starts killed after each change they make: the
// program directory ends up entirely old or entirely new, and without a staging folder.
TEST(KilledUpdateTest, LeavesEntirelyTheOldOrTheNewFiles) {
    TempDir dir;
    fs::path program = SeedProgramDir(dir);
    TempDir::WriteFile(dir / "served.zip",
                       ArchiveOf({{"Update", "new updater", 0100755},
                                  {"images/new/contact.gif", "gif"},
                                  {"\xCB\xB5\xC3\xF7.txt", "readme", 0100644, false, true}}));
    VendorServiceProcess service({"--archive", (dir / "served.zip").string()});
    const auto update = [&](const test::ChangeHook& hook) {
        std::atomic<bool> cancel{false};
        const UpdateOutcome outcome =
            RunUpdate(PlanFor(service), program, {.beforeChange = hook}, cancel);
        ::_exit(outcome.result == UpdateResult::Installed ? 0 : 3);
    };
    const auto recover = [&](const test::ChangeHook& hook) {
        RecoverInterruptedUpdates(program, hook);
    };
    const auto staging = [&] {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(program)) {
            if (item.path().filename().string().starts_with(".tamsel-update")) {
                found.push_back(item.path().filename().string());
            }
        }
        return found;
    };

    const auto oldFiles = test::ListingWithHashes(program);
    ASSERT_FALSE(test::RunKilledAt(update, -1));
    const auto newFiles = test::ListingWithHashes(program);
    ASSERT_NE(newFiles, oldFiles);
    ASSERT_EQ(TempDir::ReadFile(program / "说明.txt"), "readme");

    int step = 0;
    for (; step < 200; ++step) {
        program = SeedProgramDir(dir);
        if (!test::RunKilledAt(update, step)) {
            break;
        }
        SCOPED_TRACE("killed at step " + std::to_string(step));
        const auto left = test::ListingWithHashes(program);
        const int kills = test::RunKilledAfterEachChange(recover);
        SCOPED_TRACE("the recovery killed " + std::to_string(kills) + " times");
        EXPECT_TRUE(staging().empty());
        const auto after = test::ListingWithHashes(program);
        EXPECT_TRUE(after == oldFiles || after == newFiles);
        // Once the list of moves is written (from step 1 on), the update is finished.
        EXPECT_EQ(after, step == 0 ? oldFiles : newFiles);
        if (step > 0 && step < 5) {
            EXPECT_NE(left, oldFiles);  // the kill did leave a half-done install behind
        }
    }
    // The list, the new folders, a rename for each file and each file it replaces, and the
    // staging folder's removal.
    EXPECT_GE(step, 12);
}

}  // namespace
}  // namespace tamsel::updater
