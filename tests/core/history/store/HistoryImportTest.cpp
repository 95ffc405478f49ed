// Importing records into the store: the merge rules on real files, one change (and one list
// rebuild) for the whole import, and nothing of it after a failure or a crash at any step.
#include <sys/wait.h>
#include <unistd.h>

#include "FileSeams.h"
#include "StoreFixture.h"
#include "StoreScript.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;
using test::G;

// kOld is a one-line trace whose only time is also kNew's second line, so kNew is newer by its
// newest time and by its line count alike.
const std::string kOld = "2024-05-01 08:00:00\r\n";
const std::string kNew = "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n";

// The id is left unset, so any id the test checks afterwards comes from the store; the company
// defaults to the same company the first stored record uses.
history::HistoryRecord Record(std::string number, std::string times, std::string descriptions,
                              std::string remark, std::string company = G("顺丰")) {
    history::HistoryRecord r;
    r.number = std::move(number);
    r.company = std::move(company);
    r.remark = std::move(remark);
    r.times = std::move(times);
    r.descriptions = std::move(descriptions);
    return r;
}

// The callback's result is copied into a local that is returned after the call, so the counts and
// status reach the caller only when the callback ran inside ImportHistoryRecords, which the
// Dispatch::Ran check also expects.
ImportResult Import(HistoryStore& store, const std::vector<history::HistoryRecord>& records) {
    ImportResult result;
    EXPECT_EQ(store.ImportHistoryRecords(records, [&](const ImportResult& r) { result = r; }),
              Dispatch::Ran);
    return result;
}

// The records come back in stored order; a failed read shows its detail in the test output but
// still returns whatever records the result holds.
std::vector<history::HistoryRecord> Stored(HistoryStore& store) {
    RecordsResult result;
    store.ReadHistoryRecords([&](const RecordsResult& r) { result = r; });
    EXPECT_TRUE(result.status.ok()) << result.status.detail;
    return result.records;
}

TEST_F(StoreTest, ImportKeepsRemarksAndTakesOnlyNewerTraces) {
    Add("A", G("顺丰"), kOld, G("已揽收\r\n"), G("给妈妈"));
    Add("B", G("圆通"), kNew, G("签收人：门卫\r\n已揽收\r\n"), G("我的"));
    // The two Adds above each raised the change count, so it is zeroed here to count only the
    // import's own changes.
    changes = 0;
    const ImportResult result =
        Import(store, {Record("A", kNew, G("签收人：本人\r\n已揽收\r\n"), G("别的备注")),
                       Record("B", kOld, G("已揽收\r\n"), G("旧的")),
                       Record("C", kOld, G("运输中\r\n"), G("新单"), "YT")});
    ASSERT_TRUE(result.status.ok()) << result.status.detail;
    // The counts read as added, updated, kept: C is new, A's older trace is replaced, and B's
    // newer one stays.
    EXPECT_EQ(result.counts, (ImportCounts{1, 1, 1}));
    EXPECT_EQ(changes, 1);  // one change: the list is rebuilt once

    const auto records = Stored(store);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].remark, G("给妈妈"));  // kept, with the newer trace
    EXPECT_EQ(records[0].company, G("顺丰"));
    EXPECT_EQ(records[0].times, kNew);
    EXPECT_EQ(records[0].descriptions, G("签收人：本人\r\n已揽收\r\n"));
    EXPECT_EQ(records[1].remark, G("我的"));  // kept, its newer trace too
    EXPECT_EQ(records[1].times, kNew);
    EXPECT_EQ(records[1].descriptions, G("签收人：门卫\r\n已揽收\r\n"));
    EXPECT_EQ(records[2].number, "C");  // added after the last one, as the file had it
    EXPECT_EQ(records[2].remark, G("新单"));
    EXPECT_EQ(records[2].company, "YT");
    // C is appended after the two stored records, so it takes id 3.
    EXPECT_EQ(records[2].id, 3);
    // The imported descriptions of A carry a signing line, so the rebuilt entry now shows the
    // signed state beside the kept remark.
    EXPECT_EQ(Entries()[0], G("给妈妈(已签收)-A-顺丰"));
}

// The only imported record has an older trace than the stored one, so it counts as kept and
// neither file is written at all.
TEST_F(StoreTest, ImportOfNothingNewChangesNoByte) {
    Add("A", "SF", kNew, "x\r\n", "r");
    const PairBytes before = ReadPair(dir.path());
    const ImportResult result = Import(store, {Record("A", kOld, "y\r\n", "other")});
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.counts, (ImportCounts{0, 0, 1}));
    EXPECT_TRUE(ReadPair(dir.path()) == before);
}

// The import's records: enough to need several blocks, updates and additions.
std::vector<history::HistoryRecord> ImportScript() {
    std::vector<history::HistoryRecord> records;
    records.push_back(Record("N1000", TraceTimes(30, 5), TraceDescriptions(30, 5), "x"));
    for (int i = 0; i < 6; ++i) {
        records.push_back(Record("I" + std::to_string(i), TraceTimes(3 + i, i),
                                 TraceDescriptions(3 + i, i), G("导入") + std::to_string(i)));
    }
    return records;
}

// Every run here uses Durability::NoSync, with the given fault seam or nullptr for none.
HistoryStore::Options Quick(FileFaults* faults) {
    return {milliseconds(5000), Durability::NoSync, faults};
}

// A store with a few records whose traces the import partly replaces.
PairBytes BeforeImport() {
    // Only the pair's bytes leave this function; each run writes them into its own folder with
    // WritePair.
    test::TempDir dir;
    HistoryStore store(dir.path(), Quick(nullptr));
    store.EnsureHistoryFiles();
    for (int i = 0; i < 5; ++i) {
        Apply(store, AddOp("N" + std::to_string(1000 + i), 2 + i, i));
    }
    return ReadPair(dir.path());
}

TEST(HistoryImport, AFailureAtAnyStepChangesNothing) {
    const PairBytes before = BeforeImport();
    bool completed = false;
    // Each pass lets the import fail at step k, so k=1 refuses the very first step; the loop stops
    // at the first k where the import succeeds, and the cap of 200 steps ends a run that never
    // does, failing the final check.
    for (std::int64_t k = 1; !completed && k < 200; ++k) {
        test::TempDir dir;
        WritePair(dir.path(), before);
        RefuseFrom faults(k);
        HistoryStore store(dir.path(), Quick(&faults));
        const ImportResult result = Import(store, ImportScript());
        completed = result.status.ok();
        if (!completed) {
            EXPECT_EQ(result.counts, ImportCounts{}) << "step " << k;
            // RecoverStore rolls back any unfinished change before the bytes are compared with the
            // pair from before the import.
            ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok()) << "step " << k;
            EXPECT_TRUE(ReadPair(dir.path()) == before) << "step " << k;
        }
    }
    EXPECT_TRUE(completed);
}

TEST(HistoryImport, ACrashAtAnyChangeLeavesTheOldHistoryOrTheWholeImport) {
    const PairBytes before = BeforeImport();
    PairBytes after;
    {
        test::TempDir dir;
        WritePair(dir.path(), before);
        HistoryStore store(dir.path(), Quick(nullptr));
        // A clean import first gives the after pair every crash must either reach or leave
        // untouched.
        ASSERT_TRUE(Import(store, ImportScript()).status.ok());
        after = ReadPair(dir.path());
    }
    ASSERT_FALSE(after == before);
    int crashes = 0;
    for (std::int64_t stopAt = 1; stopAt < 200; ++stopAt) {
        for (const bool tear : {false, true}) {
            test::TempDir dir;
            WritePair(dir.path(), before);
            // The import runs in a forked child so that KillAtChange's SIGKILL ends only the
            // child, and the parent can inspect the files it left.
            const pid_t pid = ::fork();
            if (pid == 0) {
                KillAtChange faults(stopAt, tear);
                HistoryStore store(dir.path(), Quick(&faults));
                bool ok = false;
                store.ImportHistoryRecords(ImportScript(),
                                           [&](const ImportResult& r) { ok = r.status.ok(); });
                ::_exit(ok ? 0 : 3);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
            if (!killed) {
                EXPECT_TRUE(ReadPair(dir.path()) == after) << "no crash at " << stopAt;
                // The import must have been killed more than three times before a run got through,
                // so the loop really reached changes inside it.
                EXPECT_GT(crashes, 3);
                return;  // the import ended before change `stopAt`: every step was tried
            }
            ++crashes;
            ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
            const PairBytes now = ReadPair(dir.path());
            // A killed import, once recovered, leaves either the whole old pair or the whole
            // imported one, never a mix.
            EXPECT_TRUE(now == before || now == after) << "crash at change " << stopAt;
            const auto report = CheckRecordFilesAt(dir / "Date.edb");
            EXPECT_TRUE(report.ok) << report.damage;
        }
    }
    // Reached only when every stopAt up to 199 killed the child.
    ADD_FAILURE() << "the import never ended";
}

}  // namespace
}  // namespace tamsel::history::testing
