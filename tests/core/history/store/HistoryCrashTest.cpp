// Crashes at every change and at random moments. A child process runs a script of store
// operations (adds, traces that grow and shrink, remarks, deletes that purge across several
// batches) and dies; the files the next open finds must be exactly those an undisturbed run
// had before the operation in flight or after it, the check must pass, and 40 further
// operations must keep the files equal to the undisturbed run's.
//
// TAMSEL_CRASH_RUNS sets the number of random kills for a longer soak (by default 300, and
// 100 in the sanitizer build, where every run is many times slower).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "HandBuilt.h"
#include "StoreScript.h"
#include "ToolRunner.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history::testing {
namespace {

using namespace std::chrono;

constexpr int kBaseRecords = 230;  // three purge batches of 104 records
constexpr int kFurtherOps = 40;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomKills = 100;
#else
constexpr int kRandomKills = 300;
#endif

HistoryStore::Options Quick(FileFaults* faults = nullptr) {
    // A killed process loses nothing it wrote: syncs are not what these tests are about.
    return {milliseconds(5000), Durability::NoSync, faults};
}

std::string Base(int i) {
    return "N" + std::to_string(1000 + i);
}

const PairBytes& BasePair() {
    static const PairBytes pair = [] {
        test::TempDir dir;
        HistoryStore store(dir.path(), Quick());
        store.EnsureHistoryFiles();
        for (int i = 0; i < kBaseRecords; ++i) {
            Apply(store, AddOp(Base(i), 1 + i % 12, i));
        }
        return ReadPair(dir.path());
    }();
    return pair;
}

std::vector<ScriptOp> Script() {
    return {
        AddOp("X1", 3, 7),
        UpdateOp(Base(5), 40, 8),  // grows from one block to three
        UpdateOp(Base(11), 2, 9),  // shrinks from two blocks to one
        RemarkOp(Base(7), "gift"),
        DeleteOp({Base(3), Base(120), Base(225), "X1"}),  // across all three batches
        AddOp("X2", 30, 10),                              // takes blocks from the free list
        UpdateOp(Base(5), 0, 11),                         // frees the whole trace
        RemarkOp(Base(200), "for mum"),
        DeleteOp({Base(50), Base(51), Base(150), Base(228)}),  // the last record too
        AddOp("X3", 1, 12),
        UpdateOp("X2", 45, 13),
        DeleteOp({"X2", Base(0)}),
    };
}

// The script run undisturbed: the files after each operation, and every change it made.
struct Reference {
    std::vector<PairBytes> after;  // after[k]: after the first k operations
    std::vector<FileChange> changes;
};

const Reference& Undisturbed() {
    static const Reference reference = [] {
        Reference r;
        test::TempDir dir;
        WritePair(dir.path(), BasePair());
        KillAtChange counter(0, false);
        HistoryStore store(dir.path(), Quick(&counter));
        r.after.push_back(BasePair());
        for (const auto& op : Script()) {
            EXPECT_TRUE(Apply(store, op));
            r.after.push_back(ReadPair(dir.path()));
        }
        r.changes = counter.log;
        return r;
    }();
    return reference;
}

struct ChildEnd {
    int acknowledged = 0;
    bool killed = false;
    // From the child's start signal (its store open) to its last word: the span a kill
    // delay is counted in.
    microseconds ran{};
};

// Runs the script in a child on `dir`. The child kills itself at change `stopAt` (0:
// never), tearing that write when `tear`; or the parent kills it `killAfter` after it began.
ChildEnd RunScriptInChild(const std::filesystem::path& dir, std::int64_t stopAt, bool tear,
                          std::optional<microseconds> killAfter = std::nullopt) {
    int acks[2];
    if (::pipe(acks) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(acks[0]);
        KillAtChange faults(stopAt, tear);
        HistoryStore store(dir, Quick(&faults));
        const char begin = 'B';
        (void)!::write(acks[1], &begin, 1);
        for (const auto& op : Script()) {
            if (!Apply(store, op)) {
                ::_exit(3);
            }
            const char ack = 'A';
            (void)!::write(acks[1], &ack, 1);
        }
        ::_exit(0);
    }
    ::close(acks[1]);
    ChildEnd end;
    char c = 0;
    const bool began = ::read(acks[0], &c, 1) == 1;
    const auto start = steady_clock::now();
    if (killAfter && began) {
        std::this_thread::sleep_for(*killAfter);
        ::kill(pid, SIGKILL);
    }
    while (::read(acks[0], &c, 1) == 1) {
        end.acknowledged += c == 'A';
    }
    end.ran = duration_cast<microseconds>(steady_clock::now() - start);
    ::close(acks[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(end.killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return end;
}

// After a crash with `acknowledged` operations done: the state is whole, and stays so.
void ExpectWholeAndLasting(const std::filesystem::path& dir, int acknowledged, bool viaTool,
                           unsigned seed, const std::string& what) {
    const Reference& reference = Undisturbed();
    if (viaTool) {
        // The tool rolls back the unfinished change as every open does.
        const auto check = RunTool("check " + Quoted(dir));
        ASSERT_EQ(check.exitCode, 0) << what << ": " << check.output;
    } else {
        ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok()) << what;
        const auto report = CheckRecordFilesAt(dir / "Date.edb");
        ASSERT_TRUE(report.ok) << what << ": " << report.damage;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal")) << what;
    // Exactly the acknowledged operations, and the one in flight wholly or not at all.
    const PairBytes now = ReadPair(dir);
    std::size_t state = reference.after.size();
    for (const std::size_t k : {std::size_t(acknowledged), std::size_t(acknowledged) + 1}) {
        if (k < reference.after.size() && now == reference.after[k]) {
            state = k;
            break;
        }
    }
    ASSERT_LT(state, reference.after.size())
        << what << ": the files match neither the state before the operation in flight (after "
        << acknowledged << " operations) nor the one after it";

    test::TempDir undisturbedDir;
    WritePair(undisturbedDir.path(), reference.after[state]);
    HistoryStore crashed(dir, Quick());
    HistoryStore undisturbed(undisturbedDir.path(), Quick());
    std::mt19937 rng(seed);
    for (int i = 0; i < kFurtherOps; ++i) {
        const ScriptOp op = RandomOp(crashed, rng, "F", i);
        EXPECT_EQ(Apply(crashed, op), Apply(undisturbed, op)) << what << ", further op " << i;
    }
    EXPECT_TRUE(ReadPair(dir) == ReadPair(undisturbedDir.path())) << what;
    const auto after = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_TRUE(after.ok) << what << ": " << after.damage;
}

TEST(HistoryCrash, TheUndisturbedScriptChangesTheFilesManyTimes) {
    const Reference& reference = Undisturbed();
    ASSERT_EQ(reference.after.size(), Script().size() + 1);
    for (std::size_t k = 1; k < reference.after.size(); ++k) {
        EXPECT_FALSE(reference.after[k] == reference.after[k - 1]) << "operation " << k;
    }
    EXPECT_GT(reference.changes.size(), 3 * Script().size());
}

TEST(HistoryCrash, AKillBeforeAnyChangeLeavesAWholeStore) {
    const auto total = std::int64_t(Undisturbed().changes.size());
    for (std::int64_t n = 1; n <= total; ++n) {
        test::TempDir dir;
        WritePair(dir.path(), BasePair());
        const ChildEnd end = RunScriptInChild(dir.path(), n, false);
        ASSERT_TRUE(end.killed) << "change " << n;
        ExpectWholeAndLasting(dir.path(), end.acknowledged, true, unsigned(n),
                              "killed before change " + std::to_string(n));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(HistoryCrash, AWriteTornAfterItsFirst512BytesLeavesAWholeStore) {
    const auto& changes = Undisturbed().changes;
    int torn = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].kind != FileChange::Kind::Write || changes[i].size <= 512) {
            continue;
        }
        ++torn;
        test::TempDir dir;
        WritePair(dir.path(), BasePair());
        const ChildEnd end = RunScriptInChild(dir.path(), std::int64_t(i + 1), true);
        ASSERT_TRUE(end.killed) << "change " << i + 1;
        ExpectWholeAndLasting(dir.path(), end.acknowledged, true, unsigned(1000 + i),
                              "write " + std::to_string(i + 1) + " torn");
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(torn, 10);
}

// How long a child takes for the whole script now, counted as a kill delay is (the machine
// may be busy; forking and ending the child are not part of it).
microseconds ScriptDuration() {
    test::TempDir dir;
    WritePair(dir.path(), BasePair());
    return RunScriptInChild(dir.path(), 0, false).ran;
}

TEST(HistoryCrash, RandomKillsLeaveAWholeStore) {
    const char* soak = std::getenv("TAMSEL_CRASH_RUNS");
    const int runs = soak != nullptr ? std::max(1, std::atoi(soak)) : kRandomKills;
    std::mt19937 rng(20240517);
    microseconds span{};
    int midway = 0;
    for (int run = 0; run < runs; ++run) {
        if (run % 25 == 0) {
            span = ScriptDuration() * 6 / 5;
        }
        test::TempDir dir;
        WritePair(dir.path(), BasePair());
        const auto delay = microseconds(rng() % std::uint64_t(span.count() + 1));
        const ChildEnd end = RunScriptInChild(dir.path(), 0, false, delay);
        midway += end.killed && end.acknowledged < int(Script().size());
        ExpectWholeAndLasting(dir.path(), end.acknowledged, false, unsigned(run),
                              "killed after " + std::to_string(delay.count()) + " us");
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // The kills hit the script while it ran, not only before or after it.
    EXPECT_GT(midway, runs / 4);
}

}  // namespace
}  // namespace tamsel::history::testing
