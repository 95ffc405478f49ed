// Keeping a queried trace: the number is looked up among the records and its record updated,
// or a record added, as one operation under the exclusive store lock. Two processes keeping
// the same new number at once store it once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "StoreFixture.h"
#include "StoreScript.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using test::G;

class FindOrAddTest : public StoreTest {
  protected:
    WriteResult Keep(const Text& number, const Text& company, const Text& times,
                     const Text& descriptions) {
        WriteResult result;
        EXPECT_EQ(
            store.FindOrAddHistoryRecord(number, company, times, descriptions, Text(kDefaultRemark),
                                         [&](const WriteResult& r) { result = r; }),
            Dispatch::Ran);
        return result;
    }
};

TEST_F(FindOrAddTest, AddsANumberNotInTheStore) {
    Add("111", "SF");
    const WriteResult result = Keep("222", G("ＹＴ"), "t\r\n", G("运输中\r\n"));
    EXPECT_EQ(result.outcome, WriteOutcome::Written);
    EXPECT_TRUE(result.added);
    EXPECT_EQ(result.position, 2);
    EXPECT_EQ(Entries(),
              (std::vector<Text>{G("双击备注(未签收)-111-SF"), G("双击备注(未签收)-222-ＹＴ")}));
    EXPECT_EQ(changes, 2);
}

TEST_F(FindOrAddTest, UpdatesTheFirstRecordOfTheNumberKeepingItsRemark) {
    Add("111", "SF");
    Add("222", "YT", "old\r\n", "old\r\n", G("妈妈的"));
    Add("222", "YT", "other\r\n", "other\r\n");
    const WriteResult result = Keep(G(" 222　"), G("ＹＴ"), "t1\r\n", G("并签收\r\n"));
    EXPECT_EQ(result.outcome, WriteOutcome::Written);
    EXPECT_FALSE(result.added);
    EXPECT_EQ(result.position, 2);
    // The number is written as typed, as an update writes it.
    EXPECT_EQ(Entries()[1], G("妈妈的(已签收)- 222　-ＹＴ"));
    EXPECT_EQ(Entries()[2], G("双击备注(未签收)-222-YT"));
    EXPECT_EQ(Entries().size(), 3u);
}

// The stored number is compared as it is: one stored with blanks around it is not the typed
// number, so a further record is kept.
TEST_F(FindOrAddTest, AStoredNumberWithBlanksIsAnotherNumber) {
    Add(" 333 ", "SF");
    const WriteResult result = Keep("333", "SF", "t\r\n", "d\r\n");
    EXPECT_TRUE(result.added);
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(FindOrAddTest, AStoreThatCannotBeOpenedStoresNothing) {
    std::filesystem::remove(dir / "Date.edt");
    const WriteResult result = Keep("111", "SF", "t\r\n", "d\r\n");
    EXPECT_EQ(result.outcome, WriteOutcome::Failed);
    EXPECT_FALSE(result.added);
    EXPECT_EQ(result.status.error, Error::NotFound);
    EXPECT_EQ(changes, 1);  // the list is rebuilt all the same
}

// Each round, both children are given one new number at the same moment and keep it with a
// trace of their own; the parent then counts the records that hold it.
int KeepInChild(const std::filesystem::path& dir, int child, int rounds, int go, int done) {
    HistoryStore store(dir, {std::chrono::milliseconds(10000), Durability::NoSync, nullptr});
    for (int round = 0; round < rounds; ++round) {
        char c = 0;
        if (::read(go, &c, 1) != 1) {
            return 3;
        }
        WriteResult result;
        store.FindOrAddHistoryRecord("Q" + std::to_string(round), "SF", TraceTimes(3, child),
                                     TraceDescriptions(3, child), std::string(kDefaultRemark),
                                     [&](const WriteResult& r) { result = r; });
        const char ack = result.outcome == WriteOutcome::Written ? (result.added ? 'a' : 'u') : 'x';
        if (::write(done, &ack, 1) != 1) {
            return 3;
        }
    }
    return 0;
}

TEST(FindOrAddProcesses, TwoKeepingOneNewNumberAtOnceStoreOneRecord) {
    constexpr int kRounds = 150;
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    int go[2][2];
    int done[2];
    ASSERT_EQ(::pipe(go[0]), 0);
    ASSERT_EQ(::pipe(go[1]), 0);
    ASSERT_EQ(::pipe(done), 0);
    // Children that are left when the test stops early are killed, not waited for.
    struct Children {
        std::vector<pid_t> pids;
        ~Children() {
            for (const pid_t pid : pids) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only its own ends stay open, so that a child sees the end of its input when the
            // parent goes.
            ::close(go[child][1]);
            ::close(go[1 - child][0]);
            ::close(go[1 - child][1]);
            ::close(done[0]);
            ::_exit(KeepInChild(dir.path(), child, kRounds, go[child][0], done[1]));
        }
        children.pids.push_back(pid);
    }
    ::close(go[0][0]);
    ::close(go[1][0]);
    ::close(done[1]);

    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
    const std::array<FieldRef, 2> fields = {field::kNumber, field::kDescriptions};
    for (int round = 0; round < kRounds; ++round) {
        // Both children are let go together and both answer before the next round.
        ASSERT_EQ(::write(go[0][1], "g", 1), 1);
        ASSERT_EQ(::write(go[1][1], "g", 1), 1);
        std::string answers;
        for (int k = 0; k < 2; ++k) {
            char c = 0;
            ASSERT_EQ(::read(done[0], &c, 1), 1);
            answers += c;
        }
        std::sort(answers.begin(), answers.end());
        const std::string number = "Q" + std::to_string(round);
        const auto rows = engine.ReadRecords(0, INT32_MAX, fields);
        ASSERT_TRUE(rows.ok());
        int holding = 0;
        for (const auto& row : rows.value) {
            holding += row.values[0] == number;
        }
        ASSERT_EQ(holding, 1) << number << " is stored " << holding << " times";
        // One added it, the other found it and updated it.
        ASSERT_EQ(answers, "au") << number;
    }
    ::close(go[0][1]);
    ::close(go[1][1]);
    ::close(done[0]);
    for (const pid_t pid : std::exchange(children.pids, {})) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }
    EXPECT_EQ(engine.RecordCount().value, kRounds);
}

}  // namespace
}  // namespace tamsel::history::testing
