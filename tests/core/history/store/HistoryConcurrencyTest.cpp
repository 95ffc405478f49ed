// One operation at a time: deferral on the thread of a running walk, waiting across threads,
// two processes appending to the same files, and two or four processes adding, updating,
// remarking and deleting at once.
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include <fstream>
#include <map>

#include "StoreFixture.h"
#include "StoreScript.h"
#include "ToolRunner.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using test::G;

// An event loop whose pending "events" are actions queued by the test.
class ScriptedLoop final : public platform::EventLoop {
  public:
    void ProcessPendingEvents() override {
        ++calls;
        // The queue is moved out before any action runs, so an action that queues another adds it
        // to a fresh list; that one waits for the next call rather than joining this pass.
        auto actions = std::move(pending);
        // A moved-from vector is only valid, not known to be empty; clearing it makes the next
        // pass see just what was queued since.
        pending.clear();
        for (auto& action : actions) {
            action();
        }
        // `each` runs after the queued actions on every call, so tests can act at a given call
        // count or slow each pass.
        if (each) {
            each();
        }
    }
    // Waiting and waking do nothing: every effect these tests need comes through
    // ProcessPendingEvents.
    void WaitForWake(std::chrono::milliseconds) override {}
    void Wake() override {}

    std::vector<std::function<void()>> pending;
    std::function<void()> each;
    // Counts calls to ProcessPendingEvents; tests compare it with the number of stored records a
    // walk reads.
    int calls = 0;
};

TEST_F(StoreTest, ARequestDuringAWalkOnTheSameThreadRunsWhenTheWalkHasEnded) {
    Add("111", "SF", "t1\r\n", "d1\r\n");
    Add("222", "YT", "t2\r\n", "d2\r\n");
    Add("111", "ZT", "t3\r\n", "d3\r\n");
    std::vector<std::string> order;
    ScriptedLoop loop;
    std::optional<Dispatch> nested;
    // The queued action runs on the first event pass, inside the walk of "111", so the remark
    // request meets a store that is busy on this same thread.
    loop.pending.push_back([&] {
        // A click handled inside the walk asks for a remark to be saved.
        nested =
            store.SaveRemark(G("礼物"), 2, G("双击备注(未签收)-222-YT"), [&](const WriteResult& r) {
                order.push_back("remark");
                EXPECT_EQ(r.outcome, WriteOutcome::Written);
            });
        order.push_back("asked");
    });
    TraceResult trace;
    const auto dispatch = store.ShowStoredTrace("111", &loop, [&](const TraceResult& r) {
        order.push_back("trace");
        trace = r;
    });
    EXPECT_EQ(dispatch, Dispatch::Ran);
    EXPECT_EQ(nested, Dispatch::Deferred);
    // The request returns Deferred before the walk finishes ("asked" first); the remark completes
    // only after the trace's completion.
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "trace", "remark"}));
    // The walk went on over the open store after the request, and saw every record.
    EXPECT_TRUE(trace.status.ok());
    ASSERT_EQ(trace.rows.size(), 2u);
    EXPECT_EQ(trace.rows[1].description, "d3");
    // Three passes for the three stored records, though only two hold "111".
    EXPECT_EQ(loop.calls, 3);
    EXPECT_EQ(Entries()[1], G("礼物(未签收)-222-YT"));
}

TEST_F(StoreTest, ARebuildRequestedDuringADeleteSeesTheResultOfTheDelete) {
    for (const char* n : {"1", "2", "3"}) {
        Add(n, "SF");
    }
    ScriptedLoop loop;
    ListResult rebuilt;
    int nestedCompletions = 0;
    loop.pending.push_back([&] {
        // Queued during the delete, the rebuild is deferred; its completion then asks for another
        // rebuild, which must run at once and complete exactly once.
        EXPECT_EQ(store.ReloadHistoryList([&](const ListResult& r) {
            rebuilt = r;
            // A completion runs with the store released: it may use it again at once.
            EXPECT_EQ(store.ReloadHistoryList([&](const ListResult&) { ++nestedCompletions; }),
                      Dispatch::Ran);
        }),
                  Dispatch::Deferred);
    });
    // Of numbers 1, 2 and 3, only "2" is named, so one record goes and the deferred rebuild lists
    // 1 and 3.
    EXPECT_EQ(Delete({"2"}, &loop).removed, 1);
    EXPECT_EQ(rebuilt.entries,
              (std::vector<Text>{G("双击备注(未签收)-1-SF"), G("双击备注(未签收)-3-SF")}));
    EXPECT_EQ(nestedCompletions, 1);
    // Events ran once per record: three records.
    EXPECT_EQ(loop.calls, 3);
}

TEST_F(StoreTest, ADeleteOfManyCheckedNumbersLetsEventsRunOncePerRecordWithNoLockHeld) {
    for (const char* n : {"1", "2", "3", "4"}) {
        Add(n, "SF");
    }
    ScriptedLoop loop;
    // Another copy of the program adds a record while the numbers are compared: it must not
    // wait for this walk (no lock is held), and its record is not one of the checked.
    HistoryStore other(dir.path(), {std::chrono::milliseconds(0), Durability::Full, nullptr});
    WriteOutcome added = WriteOutcome::Failed;
    loop.each = [&] {
        // On the second pass the walk is midway through comparing the four records.
        if (loop.calls == 2) {
            other.AddHistoryRecord("5", "SF", {}, {}, {},
                                   [&](const WriteResult& r) { added = r.outcome; });
        }
    };
    // Only "4" and "2" are stored among the six named, so two are removed; record 5, added during
    // the walk, is not among the checked numbers and stays.
    const auto result = Delete({"9", "4", "8", "2", "7", "6"}, &loop);
    EXPECT_TRUE(result.status.ok());
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(added, WriteOutcome::Written);
    // Four records read before the walk, however many numbers were checked.
    EXPECT_EQ(loop.calls, 4);
    EXPECT_EQ(Entries(), (std::vector<Text>{G("双击备注(未签收)-1-SF"), G("双击备注(未签收)-3-SF"),
                                            G("双击备注(未签收)-5-SF")}));
}

TEST_F(StoreTest, AnotherThreadWaitsForAWalkThatLetsEventsRun) {
    for (const char* n : {"1", "2", "3", "4"}) {
        Add(n, "SF", "t\r\n", "d\r\n");
    }
    ScriptedLoop loop;
    std::atomic<bool> added{false};
    std::atomic<bool> addedDuringWalk{false};
    std::thread worker;
    loop.pending.push_back([&] {
        // The worker starts inside the walk and tries to add while the walk holds the store.
        worker = std::thread([&] {
            Add("5", "SF");
            added = true;
        });
    });
    loop.each = [&] {
        // Each pass sleeps 30 ms to give the worker time; if its add could finish during the walk,
        // `added` would turn true before the last pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        addedDuringWalk = addedDuringWalk || added;
    };
    const auto rows = Trace("1", &loop);
    // Joined only after the trace returns, when the walk has ended and the worker's add can
    // finish.
    worker.join();
    EXPECT_FALSE(addedDuringWalk);
    EXPECT_TRUE(added);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(Entries().size(), 5u);
}

TEST_F(StoreTest, AWorkerRebuildingAndTheMainThreadAddingNeverCollide) {
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> rebuilds{0};
    std::thread worker([&] {
        std::size_t last = 0;
        // The `rebuilds == 0` term keeps the worker going until at least one rebuild has
        // completed, even if `done` is set first.
        while (!done || rebuilds == 0) {
            store.ReloadHistoryList([&](const ListResult& r) {
                // A list shorter than the last one seen would mean a rebuild saw fewer records
                // than an earlier one while the main thread only adds.
                if (!r.status.ok() || r.entries.size() < last) {
                    ++failures;
                }
                last = r.entries.size();
                ++rebuilds;
            });
        }
    });
    // The adds start only once the worker is rebuilding, so the two overlap.
    while (rebuilds == 0) {
        std::this_thread::yield();  // the worker is under way
    }
    for (int i = 0; i < 300; ++i) {
        const auto result = Add(std::to_string(i), "SF", "t\r\n", G("签收人\r\n"));
        if (result.outcome != WriteOutcome::Written) {
            ++failures;
        }
        // Every 50th number (0, 50, …, 250) is traced back at once and must give exactly one row.
        if (i % 50 == 0) {
            TraceResult trace;
            store.ShowStoredTrace(std::to_string(i), nullptr,
                                  [&](const TraceResult& r) { trace = r; });
            failures += trace.rows.size() == 1 ? 0 : 1;
        }
    }
    done = true;
    worker.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(rebuilds, 1);  // waiting threads take turns: the adds did not starve the worker
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 300u);
    // Number 299, added last, is expected as the last of the 300 entries.
    EXPECT_EQ(entries[299], G("双击备注(已签收)-299-SF"));
}

// Appends `count` records named <prefix><i> and rewrites every 50th trace; exit code 0 when
// every operation worked.
int AppendInChild(const std::filesystem::path& dir, const std::string& prefix, int count,
                  int startPipe) {
    char go = 0;
    // The go byte is read before the store is opened, so both children start together; a closed
    // pipe ends the child with 3.
    if (::read(startPipe, &go, 1) != 1) {
        return 3;
    }
    // Without syncs: a crash of the machine is not what this is about.
    HistoryStore store(dir, {std::chrono::milliseconds(5000), Durability::NoSync});
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const std::string number = prefix + std::to_string(i);
        std::string times;
        std::string descriptions;
        for (int line = 0; line < 10; ++line) {
            times += "2024-01-0" + std::to_string(line) + " 10:00\r\n";
            descriptions += prefix + " event " + std::to_string(line) + "\r\n";
        }
        store.AddHistoryRecord(
            number, "SF", times, descriptions, std::string(kDefaultRemark),
            [&](const WriteResult& r) { failures += r.outcome != WriteOutcome::Written; });
        // Numbers 49, 99, …, 999 have their trace rewritten with the times tripled: twenty updates
        // per child.
        if (i % 50 == 49) {
            store.UpdateHistoryTrace(
                number, "SF", times + times + times, descriptions, 0,
                [&](const WriteResult& r) { failures += r.outcome != WriteOutcome::Written; });
        }
    }
    // Every failed add or update counts, and any one of them makes the exit code 1.
    return failures == 0 ? 0 : 1;
}

TEST_F(StoreTest, TwoProcessesAppendingAtOnceLoseNothing) {
    constexpr int kEach = 1000;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (const char* prefix : {"A", "B"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            ::_exit(AppendInChild(dir.path(), prefix, kEach, start[0]));
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    // Two bytes, one per child, so each child's single read returns.
    ASSERT_EQ(::write(start[1], "gg", 2), 2);  // both start together
    ::close(start[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }

    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    const std::array<FieldRef, 2> fields = {field::kNumber, field::kDescriptions};
    const auto rows = engine.ReadRecords(0, 10 * kEach, fields);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value.size(), std::size_t(2 * kEach));
    std::set<std::int32_t> ids;
    std::set<std::string> numbers;
    for (const auto& row : rows.value) {
        ids.insert(row.id);
        numbers.insert(row.values[0]);
        // Numbers and descriptions both begin with the child's prefix, A or B, so a matching first
        // letter shows each record kept its own child's trace.
        EXPECT_EQ(row.values[1].substr(0, 1), row.values[0].substr(0, 1));  // its own trace
    }
    EXPECT_EQ(ids.size(), std::size_t(2 * kEach));
    EXPECT_EQ(*ids.begin(), 1);
    // 2000 distinct ids from 1 up to 2000 can only be 1 through 2000 with no gap.
    EXPECT_EQ(*ids.rbegin(), 2 * kEach);
    EXPECT_EQ(numbers.size(), std::size_t(2 * kEach));
    engine.CloseAllStores();

    const auto check = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // rfind at position 0 tests that the output starts with this text.
    EXPECT_EQ(check.output.rfind("ok: 2000 records", 0), 0u) << check.output;
}

// What one process knows the store holds for its own numbers: every change acknowledged.
struct Known {
    std::string company;
    std::string times;
    std::string descriptions;
    std::string remark;
    bool operator==(const Known&) const = default;
};
using Model = std::map<std::string, Known>;

// Each string is written as its length, a space, then its bytes: "SF" becomes "2 SF". Five strings
// per number, with nothing between them; binary mode keeps "\r\n" as it is.
void Save(const Model& model, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    auto put = [&](const std::string& s) { out << s.size() << ' ' << s; };
    for (const auto& [number, known] : model) {
        for (const auto* s :
             {&number, &known.company, &known.times, &known.descriptions, &known.remark}) {
            put(*s);
        }
    }
}

Model Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    auto get = [&](std::string& s) {
        std::size_t n = 0;
        // After the length, exactly one space must follow; otherwise reading stops.
        if (!(in >> n) || in.get() != ' ') {
            return false;
        }
        s.resize(n);
        return bool(in.read(s.data(), std::streamsize(n)));
    };
    Model model;
    std::string number;
    Known k;
    // An entry is stored only when all five strings were read, so a cut-off last entry is dropped.
    while (get(number) && get(k.company) && get(k.times) && get(k.descriptions) && get(k.remark)) {
        model[number] = k;
    }
    return model;
}

// Process `p` adds, updates, remarks and deletes numbers of its own, `ops` times, and saves
// what the store acknowledged. Process 0 syncs as the program does; the others do not.
int MixInChild(const std::filesystem::path& dir, int p, int ops, int startPipe) {
    char go = 0;
    if (::read(startPipe, &go, 1) != 1) {
        return 3;
    }
    HistoryStore store(dir, {std::chrono::milliseconds(10000),
                             p == 0 ? Durability::Full : Durability::NoSync, nullptr});
    // Seeded from the process number, so each process runs its own repeatable sequence.
    std::mt19937 rng(unsigned(77 + p));
    Model model;
    int refused = 0;
    for (int k = 0; k < ops; ++k) {
        std::vector<std::string> mine;
        // The numbers this process holds are gathered anew each round from the map, in sorted
        // order.
        for (const auto& entry : model) {
            mine.push_back(entry.first);
        }
        // A roll below 35 adds (as does any round with nothing held); 35–59 updates, 60–79
        // remarks, 80–99 deletes two picks, which may be the same number.
        const int roll = int(rng() % 100);
        ScriptOp op;
        if (mine.empty() || roll < 35) {
            // "P1x7" for process 1, round 7: no two processes or rounds share a number.
            op = AddOp("P" + std::to_string(p) + "x" + std::to_string(k), 1 + int(rng() % 12), k);
        } else if (roll < 60) {
            op = UpdateOp(mine[rng() % mine.size()], int(rng() % 20), k);
        } else if (roll < 80) {
            op = RemarkOp(mine[rng() % mine.size()],
                          "r" + std::to_string(p) + "n" + std::to_string(k));
        } else {
            op = DeleteOp({mine[rng() % mine.size()], mine[rng() % mine.size()]});
        }
        // A refused operation changed nothing, so the model is left as it was.
        if (!Apply(store, op)) {
            ++refused;  // nothing changed
            continue;
        }
        switch (op.kind) {
            case ScriptOp::Kind::Add:
                // For an add, op.text is the company; the remark starts as the default.
                model[op.number] = {op.text, op.times, op.descriptions,
                                    std::string(kDefaultRemark)};
                break;
            case ScriptOp::Kind::Update: {
                Known& known = model[op.number];
                known.company = op.text;
                known.times = op.times;
                known.descriptions = op.descriptions;
                break;
            }
            case ScriptOp::Kind::Remark:
                model[op.number].remark = op.text;
                break;
            case ScriptOp::Kind::Delete:
                // Erasing a number twice is harmless when both picks were the same.
                for (const auto& n : op.numbers) {
                    model.erase(n);
                }
                break;
        }
    }
    Save(model, dir / ("model-" + std::to_string(p)));
    // The child fails if more than a tenth of its operations were refused: with 300 operations, up
    // to 30 may be.
    return refused <= ops / 10 ? 0 : 1;
}

class MixedProcesses : public ::testing::TestWithParam<int> {};

TEST_P(MixedProcesses, EndWithExactlyTheAcknowledgedChanges) {
    const int processes = GetParam();
    // Fewer operations each when four processes share the store.
    const int ops = processes == 2 ? 300 : 160;
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            ::_exit(MixInChild(dir.path(), p, ops, start[0]));
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ASSERT_EQ(
        ::write(start[1], std::string(std::size_t(processes), 'g').data(), std::size_t(processes)),
        processes);
    ::close(start[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }

    Model expected;
    for (int p = 0; p < processes; ++p) {
        // Numbers carry their process's prefix, so merging never meets the same key twice.
        expected.merge(Load(dir.path() / ("model-" + std::to_string(p))));
    }
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    const std::array<FieldRef, 5> fields = {field::kNumber, field::kCompany, field::kTimes,
                                            field::kDescriptions, field::kRemark};
    const auto rows = engine.ReadRecords(0, INT32_MAX, fields);
    ASSERT_TRUE(rows.ok());
    Model found;
    std::set<std::int32_t> ids;
    for (const auto& row : rows.value) {
        const auto& v = row.values;
        // emplace fails for a number seen before, which would mean two records hold it.
        EXPECT_TRUE(found.emplace(v[0], Known{v[1], v[2], v[3], v[4]}).second)
            << v[0] << " is stored twice";
        EXPECT_GT(row.id, 0);
        EXPECT_TRUE(ids.insert(row.id).second) << "id " << row.id;
    }
    // With equal sizes and every expected number found, the stored numbers are exactly the
    // acknowledged ones.
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [number, known] : expected) {
        auto it = found.find(number);
        ASSERT_NE(it, found.end()) << number << " was acknowledged but is gone";
        EXPECT_TRUE(it->second == known) << number << " does not hold what was acknowledged";
    }
    engine.CloseAllStores();
    const auto check = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Runs once with two processes and once with four.
INSTANTIATE_TEST_SUITE_P(Counts, MixedProcesses, ::testing::Values(2, 4));

}  // namespace
}  // namespace tamsel::history::testing
