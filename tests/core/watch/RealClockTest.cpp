// The real clock the program passes in, read under a faked system time (libfaketime, set up by
// CMake for this program: the night summer time begins in central Europe, 2024-03-31 01:30).
// What the other tests prove with a clock passed in holds for the system's clock and zone too:
// the night pause, and the next morning counted on the shortened day.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/watch/WatchPlanner.h"

namespace tamsel::watch {
namespace {

using namespace std::chrono_literals;

TEST(RealClockTest, TheNightPauseFollowsTheSystemsClockAndZone) {
    const WallTime now = WallClockNow();
    const LocalDateTime local = LocalFieldsOf(now);
    ASSERT_EQ(local.year, 2024) << "run under libfaketime (FAKETIME, TZ): see CMakeLists.txt";
    ASSERT_EQ(local.month, 3);
    ASSERT_EQ(local.day, 31);
    ASSERT_EQ(local.hour, 1);

    WatchRules rules;
    EXPECT_TRUE(InNightPause(rules, now));
    // 02:00 did not happen this night: seven o'clock is four and a half hours away, not five
    // and a half.
    const WallTime morning = NextLocalHour(now, 7);
    EXPECT_EQ(LocalFieldsOf(morning).hour, 7);
    EXPECT_GE(morning - now, 4h + 29min);
    EXPECT_LE(morning - now, 4h + 30min);

    // A planner on the real clock holds an overdue parcel back until then.
    class NoJitter final : public RandomSource {
        double Next() override { return 0.0; }
    } random;
    WatchPlanner planner(now, random);
    WatchState kept;
    kept.parcels.push_back({.parcel = {"\xC9\xEA\xCD\xA8", "268800000002"},  // 申通
                            .lineMark = 0,
                            .changed = now - 1h,
                            .lastTry = now - 3h,
                            .failures = 0,
                            .due = now - 1h,
                            .morningOffset = 10min});
    planner.Restore(kept, now);
    planner.Sync({ParcelRecord{"268800000002", "\xC9\xEA\xCD\xA8", "", "", ""}}, WallClockNow());
    const auto due = planner.NextDue(WallClockNow());
    ASSERT_TRUE(due);
    EXPECT_EQ(due->when, morning + 10min);
    const LocalDateTime at = LocalFieldsOf(due->when);
    EXPECT_EQ((LocalDateTime{2024, 3, 31, 7, 10, 0}), at);
}

}  // namespace
}  // namespace tamsel::watch
