// The reset before an update: one atomic, durable change like every other. A child process
// resets a pair and is killed at every write and sync of the reset (and with every longer
// write torn); a power loss is put before every one of them and after the reset returned.
// Each time the next open finds the whole old history or the empty one, never a mix, and
// whenever the reset took, Date.edb.bak and Date.edt.bak hold the whole old pair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileSeams.h"
#include "HandBuilt.h"
#include "PowerLoss.h"
#include "StoreScript.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/StoreLock.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

// A history of a few records, one with a trace of several blocks, and backups an earlier
// reset left.
void WriteOldHistory(const std::filesystem::path& dir) {
    WriteEmptyHistory(dir);
    HistoryStore store(dir, {milliseconds(2000), Durability::NoSync, nullptr});
    Apply(store, AddOp("SF1001", 40, 1));
    Apply(store, AddOp("YT2002", 3, 2));
    Apply(store, AddOp("ZT3003", 0, 3));
    test::TempDir::WriteFile(dir / "Date.edb.bak", "an older backup");
    test::TempDir::WriteFile(dir / "Date.edt.bak", "an older backup");
}

const PairBytes& OldPair() {
    static const PairBytes pair = [] {
        test::TempDir dir;
        WriteOldHistory(dir.path());
        return ReadPair(dir.path());
    }();
    return pair;
}

const PairBytes kResetPair{std::string(EmptyTableTemplate()), std::string(EmptyBlockTemplate())};

PairBytes BackupPair(const std::filesystem::path& dir) {
    return {test::TempDir::ReadFile(dir / "Date.edb.bak"),
            test::TempDir::ReadFile(dir / "Date.edt.bak")};
}

// After a crash: the unfinished change rolled back (by the next open's lock), then the files
// are the old pair or the reset one, and sound; the backups are whole.
void ExpectOldOrReset(const std::filesystem::path& dir, bool acknowledged,
                      const std::string& what) {
    ASSERT_TRUE(
        RecoverStore(StoreLocationOf(dir / "Date.edb", milliseconds(2000), Durability::NoSync))
            .ok())
        << what;
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal")) << what;
    const PairBytes now = ReadPair(dir);
    const bool reset = now == kResetPair;
    ASSERT_TRUE(reset || now == OldPair()) << what << ": neither the old history nor the reset one";
    EXPECT_TRUE(!acknowledged || reset) << what << ": the acknowledged reset is undone";
    const PairBytes backups = BackupPair(dir);
    if (reset) {
        EXPECT_TRUE(backups == OldPair()) << what << ": the backups are not the whole old pair";
    } else {
        // Each backup is the older one or the whole new one, never part of a file.
        for (const auto& [bak, whole] : {std::pair{backups.table, OldPair().table},
                                         std::pair{backups.blocks, OldPair().blocks}}) {
            EXPECT_TRUE(bak == "an older backup" || bak == whole)
                << what << ": a backup of " << bak.size() << " bytes";
        }
    }
    const CheckReport report = CheckRecordFilesAt(dir / "Date.edb");
    EXPECT_TRUE(report.ok) << what << ": " << report.damage;
}

HistoryStore::Options Synced(FileFaults* faults) {
    return {milliseconds(5000), Durability::Full, faults};
}

// Resets `dir` in a child that kills itself at step `stopAt` (tearing that write when `tear`);
// true when the reset was acknowledged before it died.
bool ResetInChild(const std::filesystem::path& dir, std::int64_t stopAt, bool tear) {
    int acks[2];
    if (::pipe(acks) != 0) {
        ADD_FAILURE() << "pipe";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(acks[0]);
        KillAtStep faults(stopAt, tear);
        HistoryStore store(dir, Synced(&faults));
        store.ResetHistoryFiles([&](const FilesResult& r) {
            if (r.status.ok()) {
                const char ack = 'A';
                (void)!::write(acks[1], &ack, 1);
            }
        });
        ::_exit(0);
    }
    ::close(acks[1]);
    char c = 0;
    const bool acknowledged = ::read(acks[0], &c, 1) == 1;
    ::close(acks[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << stopAt;
    return acknowledged;
}

// Every change and sync of an undisturbed reset, as letters (RecordChanges).
std::string ResetSteps() {
    test::TempDir dir;
    WriteOldHistory(dir.path());
    RecordChanges record;
    HistoryStore store(dir.path(), Synced(&record));
    FilesResult result;
    store.ResetHistoryFiles([&](const FilesResult& r) { result = r; });
    EXPECT_TRUE(result.status.ok()) << result.status.detail;
    return record.kinds;
}

TEST(HistoryReset, GoesThroughTheFileLayerWithTheCopiesSyncedFirst) {
    const std::string steps = ResetSteps();
    // The copies: written, synced, renamed into place, then the folder synced; then the
    // change: the journal, both files written, cut and synced, the journal's idle mark.
    EXPECT_EQ(steps.substr(0, 9), "WSNWSNSWS") << steps;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 'R'), 0) << steps;
    EXPECT_EQ(steps.substr(steps.size() - 2), "WS") << steps << ": the idle mark is synced";
}

TEST(HistoryReset, AKillAtAnyStepLeavesTheOldOrTheEmptyHistory) {
    const std::string steps = ResetSteps();
    ASSERT_GT(steps.size(), 12u);
    int acknowledgedRuns = 0;
    for (std::int64_t n = 1; n <= std::int64_t(steps.size()) + 1; ++n) {
        for (const bool tear : {false, true}) {
            if (tear && (n > std::int64_t(steps.size()) || steps[std::size_t(n - 1)] != 'W')) {
                continue;
            }
            test::TempDir dir;
            WriteOldHistory(dir.path());
            // Past the last step the reset ends and is acknowledged; the child dies at exit.
            const bool acknowledged = n > std::int64_t(steps.size())
                                          ? [&] {
                                                KillAtStep never(0, false);
                                                HistoryStore store(dir.path(), Synced(&never));
                                                FilesResult r;
                                                store.ResetHistoryFiles(
                                                    [&](const FilesResult& x) { r = x; });
                                                return r.status.ok();
                                            }()
                                          : ResetInChild(dir.path(), n, tear);
            acknowledgedRuns += acknowledged;
            ExpectOldOrReset(dir.path(), acknowledged,
                             "step " + std::to_string(n) + (tear ? " torn" : ""));
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
    EXPECT_EQ(acknowledgedRuns, 1);
}

TEST(HistoryReset, APowerLossAtAnyStepOrAfterItLeavesTheOldOrTheEmptyHistory) {
    test::TempDir dir;
    WriteOldHistory(dir.path());
    PowerLossModel power(dir.path());
    {
        HistoryStore store(dir.path(), Synced(&power));
        FilesResult result;
        store.ResetHistoryFiles([&](const FilesResult& r) { result = r; });
        ASSERT_TRUE(result.status.ok()) << result.status.detail;
    }
    std::vector<FolderState> states = power.states;
    states.push_back(power.Durable());  // the power goes after the reset has returned
    ASSERT_GT(states.size(), 12u);
    for (std::size_t k = 0; k < states.size(); ++k) {
        test::TempDir lost;
        Materialise(states[k], lost.path());
        ExpectOldOrReset(lost.path(), k + 1 == states.size(),
                         "power lost before step " + std::to_string(k + 1));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// The backups are copies of their own, not other names of the live files: what the history
// does after the reset never reaches them.
TEST(HistoryReset, TheBackupsAreCopiesOfTheirOwn) {
    test::TempDir dir;
    WriteOldHistory(dir.path());
    HistoryStore store(dir.path());
    store.ResetHistoryFiles();
    ASSERT_TRUE(BackupPair(dir.path()) == OldPair());
    for (const char* name : {"Date.edb", "Date.edt"}) {
        struct stat live {};
        struct stat bak {};
        ASSERT_EQ(::stat((dir / name).c_str(), &live), 0);
        ASSERT_EQ(::stat((dir / (std::string(name) + ".bak")).c_str(), &bak), 0);
        EXPECT_NE(live.st_ino, bak.st_ino) << name;
    }
    Apply(store, AddOp("NEW1", 12, 4));
    EXPECT_TRUE(BackupPair(dir.path()) == OldPair());
}

// Files that are missing or not a history at all are reset too; only what existed is kept.
TEST(HistoryReset, ReplacesWhateverIsThere) {
    test::TempDir dir;
    test::TempDir::WriteFile(dir / "Date.edb", "not a history file");
    HistoryStore store(dir.path());
    FilesResult result;
    store.ResetHistoryFiles([&](const FilesResult& r) { result = r; });
    ASSERT_TRUE(result.status.ok()) << result.status.detail;
    EXPECT_TRUE(ReadPair(dir.path()) == kResetPair);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb.bak"), "not a history file");
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edt.bak"));
}

}  // namespace
}  // namespace tamsel::history::testing
