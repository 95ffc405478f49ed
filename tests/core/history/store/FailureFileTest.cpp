// A failed change says which file it could not create, write, remove or lock, so that the
// user can be told: the file travels with the failure from the file layer up through the
// engine and the store.
#include <functional>

#include "FileSeams.h"
#include "StoreFixture.h"
#include "core/history/recordfile/RecordFileEngine.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

struct FailureCase {
    const char* name;
    // Spoils the directory before the store adds a record with a trace; returns the seam the
    // store uses (none: the spoiled directory alone makes the change fail).
    std::function<std::unique_ptr<FileFaults>(const std::filesystem::path& dir)> spoil;
    const char* file;  // the file the failure must name
    FileStep step;
};

class FailureNamesTheFile : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureNamesTheFile, OfAnAdd) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    const std::unique_ptr<FileFaults> faults = GetParam().spoil(dir.path());
    HistoryStore store(dir.path(), {milliseconds(300), Durability::Full, faults.get()});
    WriteResult result;
    store.AddHistoryRecord("SF1", "SF", "2024-01-01\r\n", "d\r\n", "r",
                           [&](const WriteResult& r) { result = r; });
    EXPECT_EQ(result.outcome, WriteOutcome::Failed);
    EXPECT_EQ(result.status.file, dir.path() / GetParam().file) << result.status.detail;
    EXPECT_EQ(result.status.step, GetParam().step) << result.status.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureNamesTheFile,
    ::testing::Values(
        // The journal's name leads into a folder that is not there: it cannot be created
        // (nor is it taken for a journal left behind).
        FailureCase{"JournalCannotBeCreated",
                    [](const std::filesystem::path& dir) {
                        std::filesystem::create_symlink(dir / "gone" / "journal",
                                                        dir / "Date.edb-journal");
                        return std::unique_ptr<FileFaults>();
                    },
                    "Date.edb-journal", FileStep::Create},
        FailureCase{"BlockFileCannotBeWritten",
                    [](const std::filesystem::path&) -> std::unique_ptr<FileFaults> {
                        return std::make_unique<RefuseOnFile>("Date.edt", FileChange::Kind::Write);
                    },
                    "Date.edt", FileStep::Write},
        FailureCase{"TableCannotBeSynced",
                    [](const std::filesystem::path&) -> std::unique_ptr<FileFaults> {
                        return std::make_unique<RefuseOnFile>("Date.edb", FileChange::Kind::Sync);
                    },
                    "Date.edb", FileStep::Write},
        // The commit itself, the journal's idle mark, fails: the change is rolled back.
        FailureCase{"JournalCannotBeMarkedIdle",
                    [](const std::filesystem::path&) -> std::unique_ptr<FileFaults> {
                        return std::make_unique<RefuseIdleMark>();
                    },
                    "Date.edb-journal", FileStep::Write},
        FailureCase{"BlockFileMissingAndUncreatable",
                    [](const std::filesystem::path& dir) {
                        std::filesystem::remove(dir / "Date.edt");
                        std::filesystem::create_directory(dir / "Date.edt");
                        return std::unique_ptr<FileFaults>();
                    },
                    "Date.edt", FileStep::Write}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailureNamesTheFile, OfALockAnotherPartyHolds) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    RecordFileEngine other;
    ASSERT_TRUE(other.OpenStore((dir.path() / "Date").string()).ok());
    ASSERT_TRUE(other.LockStore(LockMode::Exclusive).ok());
    HistoryStore store(dir.path(), {milliseconds(100), Durability::NoSync, nullptr});
    WriteResult result;
    store.SaveRemark("r", 1, "x", [&](const WriteResult& r) { result = r; });
    EXPECT_EQ(result.status.error, Error::LockTimeout);
    EXPECT_EQ(result.status.file, dir.path() / "Date.edb");
    EXPECT_EQ(result.status.step, FileStep::Lock);
}

TEST(FailureNamesTheFile, NotWhenNoFileIsToBlame) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    const Status missing = engine.WriteField("no such field", "x");
    EXPECT_EQ(missing.error, Error::NoSuchField);
    EXPECT_TRUE(missing.file.empty());
    EXPECT_EQ(missing.step, FileStep::None);
}

}  // namespace
}  // namespace tamsel::history::testing
