// The rules of an import: which trace is newer, and what becomes of each imported record.
#include <gtest/gtest.h>

#include "core/history/store/HistoryMerge.h"

namespace tamsel::history::testing {
namespace {

// One row of the table: name becomes the test's name, times is weighed against than, and newer is
// the expected answer.
struct NewerCase {
    const char* name;
    std::string times;
    std::string than;
    bool newer;
};

class IsNewer : public ::testing::TestWithParam<NewerCase> {};

// Per the rows, an empty trace is never newer, the newest time line decides first wherever it sits
// in the trace, and only on equal newest times does the trace with strictly more lines win, so two
// identical traces give false.
TEST_P(IsNewer, ByTheNewestTimeThenTheNumberOfLines) {
    EXPECT_EQ(IsNewerTrace(GetParam().times, GetParam().than), GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsNewer,
    ::testing::Values(
        NewerCase{"AnyTraceBeatsNone", "2024-01-01 00:00:00\r\n", "", true},
        NewerCase{"NoneBeatsNothing", "", "2024-01-01 00:00:00\r\n", false},
        NewerCase{"BothEmpty", "", "", false},
        NewerCase{"LaterNewestLine", "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n",
                  "2024-05-02 09:00:00\r\n2024-05-01 08:00:00\r\n2024-04-30 07:00:00\r\n", true},
        NewerCase{"EarlierNewestLineDespiteMoreLines",
                  "2024-05-02 09:00:00\r\n2024-05-01 08:00:00\r\n2024-04-30 07:00:00\r\n",
                  "2024-05-03 18:20:11\r\n", false},
        NewerCase{"NewestLineLastInTheTrace", "2024-05-01 08:00:00\r\n2024-05-04 10:00:00\r\n",
                  "2024-05-03 18:20:11\r\n", true},
        NewerCase{"SameNewestMoreLines", "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n",
                  "2024-05-03 18:20:11\r\n", true},
        NewerCase{"SameNewestFewerLines", "2024-05-03 18:20:11\r\n",
                  "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n", false},
        NewerCase{"TheSameTrace", "2024-05-03 18:20:11\r\n", "2024-05-03 18:20:11\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The greatest line wins, not the first: here the second of three lines; the returned line has its
// CRLF removed, and an empty trace gives an empty string.
TEST(NewestTime, IsTheGreatestTimeLine) {
    EXPECT_EQ(NewestTimeOf("2024-05-01 08:00\r\n2024-05-04 10:00\r\n2024-05-02 07:00\r\n"),
              "2024-05-04 10:00");
    EXPECT_EQ(NewestTimeOf(""), "");
}

// The descriptions follow the times, empty when there is no trace, so a record without a trace
// carries no text.
HistoryRecord Imported(std::string number, std::string times, std::string remark = "imported",
                       std::string company = "SF") {
    HistoryRecord r;
    r.number = std::move(number);
    r.company = std::move(company);
    r.remark = std::move(remark);
    r.times = times;
    r.descriptions = times.empty() ? "" : "text\r\n";
    return r;
}

const std::string kOld = "2024-05-01 08:00:00\r\n";
const std::string kNew = "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n";

// The counts read as added, updated, kept: D and E are added (E even with no trace), A and C
// updated, B kept; the second stored A at index 3 is ignored.
TEST(PlanImport, AddsNewNumbersAndUpdatesOnlyOlderTraces) {
    const std::vector<StoredTrace> stored = {
        {"A", kOld, false},  // an older trace: updated
        {"B", kNew, false},  // a newer one: kept
        {"C", "", false},    // none yet: updated
        {"A", "", false},    // the same number again: only the first one counts
    };
    const std::vector<HistoryRecord> imported = {Imported("A", kNew), Imported("B", kOld),
                                                 Imported("C", kOld), Imported("D", kOld),
                                                 Imported("E", "")};
    const ImportPlan plan = PlanImport(stored, imported);
    EXPECT_EQ(plan.counts, (ImportCounts{2, 2, 1}));
    ASSERT_EQ(plan.updates.size(), 2u);
    // Positions are indices into the stored list: A at 0, C at 2.
    EXPECT_EQ(plan.updates[0].position, 0);
    EXPECT_EQ(plan.updates[0].times, kNew);
    EXPECT_EQ(plan.updates[0].descriptions, "text\r\n");
    EXPECT_EQ(plan.updates[1].position, 2);
    EXPECT_EQ(plan.updates[1].times, kOld);
    ASSERT_EQ(plan.additions.size(), 2u);
    EXPECT_EQ(plan.additions[0].number, "D");
    EXPECT_EQ(plan.additions[0].remark, "imported");
    EXPECT_EQ(plan.additions[1].number, "E");
}

// Each imported record is weighed against what the earlier ones of the file left: A becomes kNew,
// so the later kOld A is kept; N is added with kOld, the kNew N then rewrites that pending
// addition instead of adding an update, and the last N is kept, giving 1 added, 2 updated and 2
// kept.
TEST(PlanImport, ANumberTwiceInTheFileIsWeighedAgainstWhatTheFirstLeft) {
    const std::vector<StoredTrace> stored = {{"A", kOld, false}};
    const std::vector<HistoryRecord> imported = {
        Imported("A", kNew), Imported("A", kOld),  // updates A, then is older: kept
        Imported("N", kOld, "first"), Imported("N", kNew, "second"),  // added, then updated
        Imported("N", kOld)};                                         // older: kept
    const ImportPlan plan = PlanImport(stored, imported);
    EXPECT_EQ(plan.counts, (ImportCounts{1, 2, 2}));
    ASSERT_EQ(plan.updates.size(), 1u);
    EXPECT_EQ(plan.updates[0].times, kNew);
    ASSERT_EQ(plan.additions.size(), 1u);
    EXPECT_EQ(plan.additions[0].times, kNew);
    EXPECT_EQ(plan.additions[0].remark, "first");  // the added record keeps its own remark
}

// " A " does not match "A", and a stored record whose third field is true matches nothing, so both
// imported records are added.
TEST(PlanImport, NumbersAreComparedByteForByteAndDeletedRecordsHoldNone) {
    const std::vector<StoredTrace> stored = {{" A ", kOld, false}, {"B", kOld, true}};
    const ImportPlan plan = PlanImport(stored, {Imported("A", kNew), Imported("B", kNew)});
    EXPECT_EQ(plan.counts, (ImportCounts{2, 0, 0}));
    EXPECT_TRUE(plan.updates.empty());
}

}  // namespace
}  // namespace tamsel::history::testing
