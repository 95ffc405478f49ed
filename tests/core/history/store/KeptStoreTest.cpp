// The store keeps its files open between operations: a pair that another party replaces in
// between (new files renamed over the old ones, the files deleted and made again, a reset, the
// history tool's import, the journal removed) is noticed at the next operation, which works on
// the files the paths name now and never on the ones it held; and two processes appending in
// turn, each with its store kept open, lose nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "ToolRunner.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

namespace fs = std::filesystem;
using test::G;

HistoryStore::Options Fast() {
    return {std::chrono::milliseconds(2000), Durability::NoSync};
}

WriteResult AddTo(HistoryStore& store, const std::string& number) {
    WriteResult result;
    store.AddHistoryRecord(number, "SF", "2024-05-01 08:00\r\n", number + " event\r\n",
                           std::string(kDefaultRemark), [&](const WriteResult& r) { result = r; });
    return result;
}

ListResult NumbersOf(HistoryStore& store) {
    ListResult result;
    store.ReloadHistoryList([&](const ListResult& r) { result = r; });
    return result;
}

// Makes the store's files and adds `number`, as the first operations of a run do.
::testing::AssertionResult StartWith(HistoryStore& store, const std::string& number) {
    FilesResult ensured;
    store.EnsureHistoryFiles([&](const FilesResult& r) { ensured = r; });
    if (!ensured.status.ok()) {
        return ::testing::AssertionFailure() << "no files: " << ensured.status.detail;
    }
    if (AddTo(store, number).outcome != WriteOutcome::Written) {
        return ::testing::AssertionFailure() << "could not add " << number;
    }
    return ::testing::AssertionSuccess();
}

// The numbers in the pair at `dir`, as a store that has never seen it reads them.
std::vector<Text> FreshNumbers(const fs::path& dir) {
    HistoryStore fresh(dir, Fast());
    const ListResult list = NumbersOf(fresh);
    EXPECT_TRUE(list.status.ok()) << list.status.detail;
    return list.numbers;
}

// Runs `action` in a child process and waits for it; true when it exited with 0.
bool InAnotherProcess(const std::function<int()>& action) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(action());
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A pair holding one record with `number`, made in `dir` by a store of its own.
int MakePairWith(const fs::path& dir, const std::string& number) {
    HistoryStore maker(dir, Fast());
    FilesResult made;
    maker.EnsureHistoryFiles([&](const FilesResult& r) { made = r; });
    return made.status.ok() && AddTo(maker, number).outcome == WriteOutcome::Written ? 0 : 1;
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Replacement {
    const char* name;
    // Replaces the pair in `dir` from another process (`side`: a folder of its own to use);
    // the pair then holds `expected`.
    std::function<bool(const fs::path& dir, const fs::path& side)> replace;
    std::vector<std::string> expected;
};

// A store kept open on a pair holding OLD1, and a folder of its own for the replacement.
class KeptPair : public ::testing::TestWithParam<Replacement> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartWith(store, "OLD1"));
        ASSERT_EQ(NumbersOf(store).numbers, std::vector<Text>{"OLD1"});
    }

    test::TempDir dir;
    test::TempDir side;
    HistoryStore store{dir.path(), Fast()};
};

class PairReplaced : public KeptPair {};

TEST_P(PairReplaced, TheNextOperationWorksOnTheNewFilesAndLeavesTheHeldOnesAlone) {
    const Replacement& c = GetParam();
    // Second names for the files the store holds now, to see later that nothing reached them.
    const fs::path table = store.TablePath();
    const fs::path blocks = store.BlockPath();
    fs::create_hard_link(table, side.path() / "held.edb");
    fs::create_hard_link(blocks, side.path() / "held.edt");
    const std::string heldTable = test::TempDir::ReadFile(side.path() / "held.edb");
    const std::string heldBlocks = test::TempDir::ReadFile(side.path() / "held.edt");

    ASSERT_TRUE(c.replace(dir.path(), side.path())) << c.name;
    ASSERT_EQ(FreshNumbers(dir.path()), std::vector<Text>(c.expected.begin(), c.expected.end()));

    // A read first: it must show the new pair, not the one held.
    const ListResult read = NumbersOf(store);
    ASSERT_TRUE(read.status.ok()) << read.status.detail;
    EXPECT_EQ(read.numbers, std::vector<Text>(c.expected.begin(), c.expected.end()));

    const WriteResult added = AddTo(store, "AFTER");
    ASSERT_EQ(added.outcome, WriteOutcome::Written) << added.status.detail;
    std::vector<Text> after(c.expected.begin(), c.expected.end());
    after.push_back("AFTER");
    EXPECT_EQ(added.position, std::int64_t(after.size()));
    EXPECT_EQ(FreshNumbers(dir.path()), after);
    // Compared whole, but not printed: the files are kilobytes.
    EXPECT_TRUE(test::TempDir::ReadFile(side.path() / "held.edb") == heldTable);
    EXPECT_TRUE(test::TempDir::ReadFile(side.path() / "held.edt") == heldBlocks);
    // The change went through the journal at the path, left idle there.
    EXPECT_TRUE(fs::exists(dir.path() / "Date.edb-journal"));
    const auto check = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

bool RenameOver(const fs::path& dir, const fs::path& side) {
    return InAnotherProcess([&] {
        const fs::path made = side / "made";
        fs::create_directories(made);
        if (MakePairWith(made, "NEW1") != 0) {
            return 1;
        }
        fs::rename(made / "Date.edb", dir / "Date.edb");
        fs::rename(made / "Date.edt", dir / "Date.edt");
        return 0;
    });
}

bool DeleteAndMakeAgain(const fs::path& dir, const fs::path&) {
    return InAnotherProcess([&] {
        fs::remove(dir / "Date.edb");
        fs::remove(dir / "Date.edt");
        fs::remove(dir / "Date.edb-journal");
        return MakePairWith(dir, "NEW1");
    });
}

// Only the block file is new: the table file stays the one held, its record pointing into a
// block file that is no longer the held one.
bool BlockFileOnly(const fs::path& dir, const fs::path& side) {
    return InAnotherProcess([&] {
        const auto inode = InodeOf(dir / "Date.edt");
        fs::copy_file(dir / "Date.edt", side / "copy.edt");
        fs::rename(side / "copy.edt", dir / "Date.edt");
        return InodeOf(dir / "Date.edt") != inode ? 0 : 1;
    });
}

bool ResetBySecondStore(const fs::path& dir, const fs::path&) {
    return InAnotherProcess([&] {
        HistoryStore second(dir, Fast());
        FilesResult reset;
        second.ResetHistoryFiles([&](const FilesResult& r) { reset = r; });
        if (!reset.status.ok()) {
            return 1;
        }
        return AddTo(second, "NEW1").outcome == WriteOutcome::Written ? 0 : 1;
    });
}

// The tool makes the missing pair anew and imports into it.
bool ToolImportIntoNewFiles(const fs::path& dir, const fs::path& side) {
    fs::remove(dir / "Date.edb");
    fs::remove(dir / "Date.edt");
    test::TempDir::WriteFile(side / "history.csv",
                             "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
                             "NEW1,顺丰,,未签收,,2024-05-01 08:00:00\t已揽收\r\n"
                             "NEW2,顺丰,,未签收,,2024-05-01 08:00:00\t已揽收\r\n");
    const auto run = RunTool("import " + Quoted(dir) + " " + Quoted(side / "history.csv"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.exitCode == 0;
}

// The tool imports into the files in place: the held ones stay the pair, changed.
bool ToolImportInPlace(const fs::path& dir, const fs::path& side) {
    test::TempDir::WriteFile(side / "history.csv",
                             "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
                             "NEW1,顺丰,,未签收,,2024-05-01 08:00:00\t已揽收\r\n");
    const auto run = RunTool("import " + Quoted(dir) + " " + Quoted(side / "history.csv"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.exitCode == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairReplaced,
    ::testing::Values(Replacement{"RenamedOver", RenameOver, {"NEW1"}},
                      Replacement{"DeletedAndMadeAgain", DeleteAndMakeAgain, {"NEW1"}},
                      Replacement{
                          "ToolImportIntoNewFiles", ToolImportIntoNewFiles, {"NEW1", "NEW2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cases where the held table file stays the pair's (a reset writes the empty images over the
// files as one change, like any other); the held files are then the pair and change with it,
// so only what the store reads and writes is compared.
class PairChangedInPlace : public KeptPair {};

TEST_P(PairChangedInPlace, TheNextOperationSeesTheChangeAndAppendsAfterIt) {
    const Replacement& c = GetParam();
    const auto heldBlocks = InodeOf(store.BlockPath());

    ASSERT_TRUE(c.replace(dir.path(), side.path())) << c.name;

    const WriteResult added = AddTo(store, "AFTER");
    ASSERT_EQ(added.outcome, WriteOutcome::Written) << added.status.detail;
    std::vector<Text> after(c.expected.begin(), c.expected.end());
    after.push_back("AFTER");
    EXPECT_EQ(NumbersOf(store).numbers, after);
    EXPECT_EQ(FreshNumbers(dir.path()), after);
    if (InodeOf(store.BlockPath()) != heldBlocks) {
        // The new block file holds the new record's trace; the held one was not written.
        TraceResult trace;
        HistoryStore fresh(dir.path(), Fast());
        fresh.ShowStoredTrace("AFTER", nullptr, [&](const TraceResult& r) { trace = r; });
        ASSERT_EQ(trace.rows.size(), 1u);
        EXPECT_EQ(trace.rows[0].description, "AFTER event");
    }
    const auto check = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairChangedInPlace,
    ::testing::Values(Replacement{"BlockFileOnlyReplaced", BlockFileOnly, {"OLD1"}},
                      Replacement{"ResetBySecondStore", ResetBySecondStore, {"NEW1"}},
                      Replacement{"ToolImportInPlace", ToolImportInPlace, {"OLD1", "NEW1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are not a table's written over the held table file in place (its length and
// count words as they were): the store refuses it as an open of those files refuses it, and
// writes nothing into it.
TEST(KeptStoreInPlace, AForeignHeaderOverTheHeldTableIsRefusedAsAnOpenRefusesIt) {
    test::TempDir dir;
    HistoryStore store(dir.path(), Fast());
    ASSERT_TRUE(StartWith(store, "OLD1"));
    const fs::path table = store.TablePath();
    const auto inode = InodeOf(table);
    ASSERT_TRUE(InAnotherProcess([&] {
        const int fd = ::open(table.c_str(), O_WRONLY);
        const bool written = fd >= 0 && ::pwrite(fd, "XXXX", 4, 0) == 4;
        return ::close(fd) == 0 && written ? 0 : 1;
    }));
    ASSERT_EQ(InodeOf(table), inode);
    const std::string bytes = test::TempDir::ReadFile(table);

    HistoryStore fresh(dir.path(), Fast());
    const WriteResult refused = AddTo(fresh, "NEW1");
    ASSERT_EQ(refused.outcome, WriteOutcome::Failed);
    EXPECT_EQ(refused.status.error, Error::NotOurFile);

    const WriteResult kept = AddTo(store, "AFTER");
    EXPECT_EQ(kept.outcome, WriteOutcome::Failed);
    EXPECT_EQ(kept.status.error, refused.status.error);
    EXPECT_EQ(kept.status.detail, refused.status.detail);
    const ListResult read = NumbersOf(store);
    EXPECT_EQ(read.status.error, Error::NotOurFile);
    EXPECT_TRUE(read.numbers.empty());
    EXPECT_TRUE(test::TempDir::ReadFile(table) == bytes);
}

// Another party tidies the idle journal away (as a recovery does) between two changes: the
// next change writes its journal at the path again, not into the removed file, so that a
// crash during it could be rolled back. Also when the journal was last opened by a change that
// wrote nothing (the same trace again), which keeps it open as a commit does.
class KeptStoreJournal : public ::testing::TestWithParam<bool> {};

TEST_P(KeptStoreJournal, RemovedBetweenTwoChangesIsWrittenAtItsPathAgain) {
    const bool unchangedFirst = GetParam();
    test::TempDir dir;
    const fs::path journal = dir.path() / "Date.edb-journal";
    // Looks, at each write to the table file, at what the journal's path holds.
    struct JournalWatch final : FileFaults {
        std::int64_t BeforeChange(const FileChange& change) override {
            if (watching && change.kind == FileChange::Kind::Write &&
                change.path.filename() == "Date.edb") {
                const std::string bytes =
                    fs::exists(journal) ? test::TempDir::ReadFile(journal) : std::string();
                hotAtPath = hotAtPath && bytes.rfind("WEDJRNL3", 0) == 0;
                ++tableWrites;
            }
            return change.size;
        }
        void Torn(const FileChange&) override {}
        fs::path journal;
        bool watching = false;
        bool hotAtPath = true;
        int tableWrites = 0;
    } watch;
    watch.journal = journal;
    HistoryStore::Options options = Fast();
    options.faults = &watch;
    HistoryStore store(dir.path(), options);
    ASSERT_TRUE(StartWith(store, "A1"));
    ASSERT_TRUE(fs::exists(journal));
    if (unchangedFirst) {
        watch.watching = true;
        WriteResult same;
        store.UpdateHistoryTrace("A1", "SF", "2024-05-01 08:00\r\n", "A1 event\r\n", 1,
                                 [&](const WriteResult& r) { same = r; });
        ASSERT_EQ(same.outcome, WriteOutcome::Written) << same.status.detail;
        EXPECT_EQ(watch.tableWrites, 0);  // nothing to write: no commit
        watch.watching = false;
    }
    ASSERT_TRUE(InAnotherProcess([&] { return fs::remove(journal) ? 0 : 1; }));

    watch.watching = true;
    ASSERT_EQ(AddTo(store, "A2").outcome, WriteOutcome::Written);
    EXPECT_GT(watch.tableWrites, 0);
    EXPECT_TRUE(watch.hotAtPath);
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_EQ(FreshNumbers(dir.path()), (std::vector<Text>{"A1", "A2"}));
}

INSTANTIATE_TEST_SUITE_P(AfterACommitOrAnUnchangedTrace, KeptStoreJournal, ::testing::Bool());

// Two processes append in strict turns, each through its own store kept open: every append
// of each lands after the other's last one, and none is lost.
TEST(KeptStoreProcesses, AppendingInTurnsLoseNothing) {
    constexpr int kTurns = 150;
    test::TempDir dir;
    ASSERT_EQ(MakePairWith(dir.path(), "FIRST"), 0);
    int toA[2];
    int toB[2];
    ASSERT_EQ(::pipe(toA), 0);
    ASSERT_EQ(::pipe(toB), 0);
    auto player = [&](const char* prefix, int mine, int theirs) {
        HistoryStore store(dir.path(), Fast());
        for (int i = 0; i < kTurns; ++i) {
            char token = 0;
            if (::read(mine, &token, 1) != 1) {
                return 3;
            }
            if (AddTo(store, prefix + std::to_string(i)).outcome != WriteOutcome::Written) {
                return 4;
            }
            // The store reads what the other process appended last.
            const auto numbers = NumbersOf(store).numbers;
            if (numbers.size() != std::size_t(2 + 2 * i + (prefix[0] == 'B' ? 1 : 0))) {
                return 5;
            }
            if (::write(theirs, "t", 1) != 1) {
                return 6;
            }
        }
        return 0;
    };
    const pid_t a = ::fork();
    if (a == 0) {
        ::_exit(player("A", toA[0], toB[1]));
    }
    const pid_t b = ::fork();
    if (b == 0) {
        ::_exit(player("B", toB[0], toA[1]));
    }
    ASSERT_EQ(::write(toA[1], "t", 1), 1);  // A goes first
    for (const pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "child " << pid << " status " << WEXITSTATUS(status);
    }
    for (int fd : {toA[0], toA[1], toB[0], toB[1]}) {
        ::close(fd);
    }
    std::vector<Text> expected = {"FIRST"};
    for (int i = 0; i < kTurns; ++i) {
        expected.push_back("A" + std::to_string(i));
        expected.push_back("B" + std::to_string(i));
    }
    EXPECT_EQ(FreshNumbers(dir.path()), expected);
    const auto check = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
}  // namespace tamsel::history::testing
