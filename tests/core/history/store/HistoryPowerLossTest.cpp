// A power loss at any moment of a store operation, in the model of PowerLoss.h (only what was
// synced survives): the next open finds the history before the operation or after it, and
// after it once the operation has returned. The commit-order tests state the rules; this
// shows what they are for.
#include <gtest/gtest.h>

#include "HandBuilt.h"
#include "PowerLoss.h"
#include "StoreScript.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

class PowerLoss : public ::testing::TestWithParam<ScriptOp> {};

TEST_P(PowerLoss, AtAnyStepLeavesTheHistoryBeforeOrAfterTheOperation) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    {
        HistoryStore setUp(dir.path(), {milliseconds(2000), Durability::NoSync, nullptr});
        for (int i = 0; i < 6; ++i) {
            Apply(setUp, AddOp("N" + std::to_string(i), 1 + 9 * i, i));
        }
    }
    const PairBytes before = ReadPair(dir.path());
    PowerLossModel power(dir.path());
    {
        HistoryStore store(dir.path(), {milliseconds(2000), Durability::Full, &power});
        ASSERT_TRUE(Apply(store, GetParam()));
    }
    const PairBytes after = ReadPair(dir.path());
    ASSERT_FALSE(after == before);
    std::vector<FolderState> states = power.states;
    states.push_back(power.Durable());
    for (std::size_t k = 0; k < states.size(); ++k) {
        test::TempDir lost;
        Materialise(states[k], lost.path());
        ASSERT_TRUE(
            RecoverStore(StoreLocationOf(lost / "Date.edb", milliseconds(2000), Durability::NoSync))
                .ok());
        const PairBytes found = ReadPair(lost.path());
        const bool last = k + 1 == states.size();
        EXPECT_TRUE(found == after || (!last && found == before))
            << "power lost before step " << k + 1 << " of " << states.size();
        EXPECT_FALSE(std::filesystem::exists(lost / "Date.edb-journal.orphan"));
        EXPECT_TRUE(CheckRecordFilesAt(lost / "Date.edb").ok) << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, PowerLoss,
                         ::testing::Values(AddOp("NEW", 12, 40), UpdateOp("N2", 30, 41),
                                           UpdateOp("N5", 1, 42), RemarkOp("N3", "gift"),
                                           DeleteOp({"N1", "N4"})));

}  // namespace
}  // namespace tamsel::history::testing
