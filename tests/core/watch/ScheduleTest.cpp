// The schedule of the automatic refresh, with the clock passed in: the interval by the age of
// the newest line, the back-off after failures, the night pause and its one catch-up, the
// start delay, and the end of watching.
#include <set>

#include "PlannerDriver.h"
#include "WatchTestSupport.h"
#include "core/watch/WatchPlanner.h"

namespace tamsel::watch::testing {
namespace {

using namespace std::chrono_literals;

class ScheduleTest : public ::testing::Test {
  protected:
    LocalZone zone{kChinaZone};

    static std::vector<Line> LineAt(WallTime time,
                                    const std::string& text = "快件已到达【云溪县集散点】") {
        return {{LocalText(time), text}};
    }

    static ParcelSchedule Only(const WatchState& state) {
        EXPECT_EQ(state.parcels.size(), 1u);
        return state.parcels.empty() ? ParcelSchedule{} : state.parcels.front();
    }
};

TEST_F(ScheduleTest, TheIntervalFollowsTheAgeOfTheNewestLine) {
    const WallTime now = At("2024-05-06 10:00:00");
    struct Case {
        std::optional<Seconds> lineAge;  // none: a record added without a trace
        double draw;
        Seconds expected;
    };
    const Case cases[] = {
        {1h, 0.0, 2h},          {47h + 59min, 0.0, 2h},  {48h, 0.0, 8h},
        {10 * 24h, 0.0, 8h},    {1h, 0.5, 2h + 6min},     // up to a tenth more, drawn
        {48h, 0.5, 8h + 24min}, {std::nullopt, 0.0, 2h},  // without a line, its first sight counts
                                                          // as its change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineAge ? c.lineAge->count() : -1);
        FixedRandom random(c.draw);
        WatchPlanner planner(now - 1h, random);
        std::vector<ParcelRecord> records = {Record(
            "申通", "268800000002", c.lineAge ? LineAt(now - *c.lineAge) : std::vector<Line>{})};
        planner.Sync(records, now);
        planner.Record(KeyOf(records[0]), RefreshOutcome::Unchanged, now);
        EXPECT_EQ(Only(planner.State()).due - now, c.expected);
        const auto due = planner.NextDue(now);
        ASSERT_TRUE(due);
        EXPECT_EQ(due->when - now, c.expected);
        EXPECT_EQ(due->parcel, KeyOf(records[0]));
        EXPECT_EQ(due->code, "shentong");
    }
}

TEST_F(ScheduleTest, AFailureDoublesTheWaitFromOneHourUpTo24AndASuccessEndsIt) {
    struct Case {
        double draw;
        std::vector<Seconds> waits;  // after the 1st, 2nd, ... failure in a row
    };
    const Case cases[] = {
        {0.0, {1h, 2h, 4h, 8h, 16h, 24h, 24h, 24h}},
        {0.5,
         {1h + 3min, 2h + 6min, 4h + 12min, 8h + 24min, 16h + 48min, 25h + 12min, 25h + 12min}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        FixedRandom random(c.draw);
        WallTime now = At("2024-05-06 08:00:00");
        WatchPlanner planner(now - 1h, random);
        std::vector<ParcelRecord> records = {Record("顺丰", "SF1000000002", LineAt(now - 1h))};
        planner.Sync(records, now);
        const ParcelKey key = KeyOf(records[0]);
        for (std::size_t i = 0; i < c.waits.size(); ++i) {
            planner.Record(key, RefreshOutcome::Failed, now);
            const ParcelSchedule& s = Only(planner.State());
            EXPECT_EQ(s.failures, int(i + 1));
            EXPECT_EQ(s.due - now, c.waits[i]) << "failure " << i + 1;
            now = s.due;
        }
        // A success starts over: the interval (the line is days old now), then 1 h again.
        planner.Record(key, RefreshOutcome::Unchanged, now);
        EXPECT_EQ(Only(planner.State()).failures, 0);
        EXPECT_EQ(Only(planner.State()).due - now, Jittered(planner.Rules(), 8h, c.draw));
        planner.Record(key, RefreshOutcome::Failed, now);
        EXPECT_EQ(Only(planner.State()).due - now, c.waits[0]);
    }
}

TEST_F(ScheduleTest, NothingLeavesInTheNightAndANightDueLandsAfterSevenAtItsOwnOffset) {
    WatchRules rules;
    rules.waitJitter = 0;  // waits exactly 2 h
    struct Case {
        const char* lastTry;  // its due is 2 h later
        const char* expected;
    };
    const Case cases[] = {
        {"2024-05-06 21:00:00", "2024-05-06 23:00:00"},
        {"2024-05-06 21:59:59", "2024-05-06 23:59:59"},
        {"2024-05-06 22:00:00", "2024-05-07 07:15:00"},  // due at midnight
        {"2024-05-06 23:30:00", "2024-05-07 07:15:00"},
        {"2024-05-07 04:59:59", "2024-05-07 07:15:00"},  // a refresh by hand in the night
        {"2024-05-07 05:00:00", "2024-05-07 07:00:00"},  // due at seven: no longer night
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastTry);
        FixedRandom random(0.5);  // this parcel's morning offset: 15 of the 30 minutes
        const WallTime lastTry = At(c.lastTry);
        WatchPlanner planner(lastTry - 2h, random, rules);
        std::vector<ParcelRecord> records = {Record("韵达", "4300000000002", LineAt(lastTry - 1h))};
        planner.Sync(records, lastTry);
        planner.Record(KeyOf(records[0]), RefreshOutcome::Unchanged, lastTry);
        const auto due = planner.NextDue(lastTry);
        ASSERT_TRUE(due);
        EXPECT_EQ(LocalText(due->when), c.expected);
        // Asked again in the night, the answer is the same.
        const auto later = planner.NextDue(std::min(due->when, At("2024-05-07 06:59:00")));
        ASSERT_TRUE(later);
        EXPECT_EQ(LocalText(later->when), c.expected);
    }
}

TEST_F(ScheduleTest, ANightWithSeveralDueTimesGivesOneCatchUpInTheMorning) {
    FixedRandom random(0.5);
    const WallTime start = At("2024-05-06 20:00:00");
    WatchPlanner planner(start - 1h, random);
    std::vector<ParcelRecord> records = {Record("中通", "7500000000002", LineAt(start - 1h))};
    planner.Sync(records, start);
    PlannerDriver driver(planner, records,
                         [](const ParcelKey&, WallTime) { return RefreshOutcome::Unchanged; });
    const auto sent = driver.Run(start, At("2024-05-07 12:00:00"));
    std::vector<std::string> times;
    for (const SentRequest& request : sent) {
        times.push_back(LocalText(request.at));
    }
    // 2 h 6 min apart (a draw of 0.5), and the 2 s of each fetch; the due at 01:12 and those
    // that would have followed it in the night come to one try at 07:15.
    EXPECT_EQ(times, (std::vector<std::string>{"2024-05-06 21:00:00", "2024-05-06 23:06:02",
                                               "2024-05-07 07:15:00", "2024-05-07 09:21:02",
                                               "2024-05-07 11:27:04"}));
}

TEST_F(ScheduleTest, TheFirstRequestOfARunWaitsTheStartDelayAndTheNextOneAGap) {
    struct Case {
        double draw;
        Seconds firstAfterStart;
        Seconds gap;
    };
    const Case cases[] = {{0.0, 60s, 30s}, {0.5, 120s, 60s}, {0.999, 180s, 90s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        FixedRandom random(c.draw);
        const WallTime start = At("2024-05-06 10:00:00");
        WatchPlanner planner(start, random);
        WatchState overdue;  // both were due long ago
        for (const char* number : {"1", "2"}) {
            overdue.parcels.push_back({.parcel = {test::G("申通"), number},
                                       .lineMark = 0,
                                       .changed = start - 1h,
                                       .lastTry = start - 5h,
                                       .failures = 0,
                                       .due = start - 3h,
                                       .morningOffset = 0s});
        }
        planner.Restore(overdue, start);
        std::vector<ParcelRecord> records = {Record("申通", "1"), Record("申通", "2")};
        planner.Sync(records, start);
        const auto first = planner.NextDue(start);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->when - start, c.firstAfterStart);
        planner.MarkSent(first->parcel, first->when);
        const auto second = planner.NextDue(first->when);
        ASSERT_TRUE(second);
        EXPECT_NE(second->parcel, first->parcel);  // the first waits for its result
        EXPECT_EQ(second->when - first->when, c.gap);
    }
}

TEST_F(ScheduleTest, SignedOrDeletedRecordsDropOutAndNewUnsignedOnesJoin) {
    FixedRandom random(0.0);
    WallTime now = At("2024-05-06 10:00:00");
    WatchPlanner planner(now - 1h, random);
    const ParcelRecord onTheWay = Record("申通", "268800000002", LineAt(now - 1h));
    const ParcelRecord delivered =
        Record("申通", "268800000001", {{"2024-05-06 08:56:05", "已签收，签收人是：门卫老周"}});
    std::vector<ParcelRecord> records = {onTheWay, delivered};
    planner.Sync(records, now);
    EXPECT_TRUE(planner.IsWatched(KeyOf(onTheWay), now));
    EXPECT_FALSE(planner.IsWatched(KeyOf(delivered), now));
    EXPECT_EQ(planner.WatchedCount(now), 1u);

    // A record added by hand without a trace joins; the first one becomes signed.
    const ParcelRecord added = Record("圆通", " YT5000000002 ");
    records = {Record("申通", "268800000002", {{"2024-05-06 11:00:00", "已签收，签收人是：本人"}}),
               delivered, added};
    planner.Sync(records, now);
    EXPECT_FALSE(planner.IsWatched(KeyOf(onTheWay), now));
    EXPECT_TRUE(planner.IsWatched({test::G("圆通"), "YT5000000002"}, now));
    EXPECT_EQ(planner.WatchedCount(now), 1u);
    const auto due = planner.NextDue(now);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->parcel.number, "YT5000000002");
    EXPECT_EQ(due->code, "yuantong");

    // Deleted: nothing is watched; an outcome that comes in for it afterwards is ignored.
    records = {delivered};
    planner.Sync(records, now);
    EXPECT_EQ(planner.WatchedCount(now), 0u);
    EXPECT_FALSE(planner.NextDue(now));
    planner.Record(KeyOf(added), RefreshOutcome::Changed, now);
    EXPECT_TRUE(planner.State().parcels.empty());
}

TEST_F(ScheduleTest, ThirtyDaysWithoutAChangeEndTheWatchAndAChangeBringsItBack) {
    FixedRandom random(0.3);
    const WallTime lineTime = At("2024-05-01 09:00:00");
    const WallTime start = lineTime + 20 * 24h;
    WatchPlanner planner(start, random);
    std::vector<ParcelRecord> records = {Record("申通", "268800000002", LineAt(lineTime))};
    const ParcelKey key = KeyOf(records[0]);
    planner.Sync(records, start);
    EXPECT_TRUE(planner.IsWatched(key, lineTime + 30 * 24h - 1s));
    EXPECT_FALSE(planner.IsWatched(key, lineTime + 30 * 24h));

    // Refreshes that bring nothing new do not extend the watch: the requests stop at 30 days.
    PlannerDriver unchanged(planner, records,
                            [](const ParcelKey&, WallTime) { return RefreshOutcome::Unchanged; });
    const auto sent = unchanged.Run(start, lineTime + 40 * 24h);
    ASSERT_FALSE(sent.empty());
    EXPECT_LT(sent.back().at, lineTime + 30 * 24h);
    EXPECT_GT(sent.back().at, lineTime + 30 * 24h - 16h);  // every 8 h, or after the night
    EXPECT_FALSE(planner.NextDue(lineTime + 40 * 24h));

    // The stored trace moves on (a query by hand): watched again, from that moment.
    const WallTime queried = lineTime + 41 * 24h;
    records = {
        Record("申通", "268800000002", LineAt(queried - 10min, "快件已到达【松岭镇营业部】"))};
    planner.Sync(records, queried);
    EXPECT_TRUE(planner.IsWatched(key, queried + 30 * 24h - 1s));
    EXPECT_FALSE(planner.IsWatched(key, queried + 30 * 24h));

    // A refresh that brings a change extends it too.
    planner.Record(key, RefreshOutcome::Changed, queried + 10 * 24h);
    EXPECT_TRUE(planner.IsWatched(key, queried + 40 * 24h - 1s));
}

TEST_F(ScheduleTest, AQueryByHandCountsAsARefreshAndEndsTheBackOff) {
    FixedRandom random(0.0);
    const WallTime now = At("2024-05-06 10:00:00");
    WatchPlanner planner(now - 1h, random);
    std::vector<ParcelRecord> records = {Record("申通", "268800000002", LineAt(now - 3 * 24h))};
    const ParcelKey key = KeyOf(records[0]);
    planner.Sync(records, now);
    planner.Record(key, RefreshOutcome::Failed, now);
    planner.Record(key, RefreshOutcome::Failed, now + 1h);
    EXPECT_EQ(Only(planner.State()).failures, 2);

    // The same newest line stored again changes nothing.
    planner.Sync(records, now + 90min);
    EXPECT_EQ(Only(planner.State()).failures, 2);
    EXPECT_EQ(Only(planner.State()).due, now + 1h + 2h);

    // A new newest line: fresh, so 2 h from the moment it was stored.
    records = {Record("申通", "268800000002", LineAt(now + 100min, "快件已到达【松岭镇营业部】"))};
    planner.Sync(records, now + 2h);
    const ParcelSchedule& s = Only(planner.State());
    EXPECT_EQ(s.failures, 0);
    EXPECT_EQ(s.changed, now + 2h);
    EXPECT_EQ(s.lastTry, now + 2h);
    EXPECT_EQ(s.due, now + 4h);
}

TEST_F(ScheduleTest, ARequestWithoutAnOutcomeIsOfferedAgainAfterTheResultWait) {
    FixedRandom random(0.0);
    const WallTime now = At("2024-05-06 10:00:00");
    WatchPlanner planner(now - 1h, random);
    std::vector<ParcelRecord> records = {Record("申通", "268800000002", LineAt(now - 1h))};
    planner.Sync(records, now);  // due now: the first sync spreads over 0 to 2 h, a draw of 0
    const auto due = planner.NextDue(now);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->when, now);
    planner.MarkSent(due->parcel, now);
    EXPECT_FALSE(planner.NextDue(now + 1min));
    EXPECT_FALSE(planner.NextDue(now + 5min - 1s));
    const auto again = planner.NextDue(now + 5min);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->parcel, due->parcel);
}

TEST_F(ScheduleTest, AClockSetBackDoesNotPushTheScheduleAwayForGood) {
    FixedRandom random(0.0);
    const WallTime now = At("2024-05-06 10:00:00");
    const WallTime ahead = now + 30 * 24h;
    std::vector<ParcelRecord> records = {Record("申通", "268800000002", LineAt(now - 1h)),
                                         Record("顺丰", "SF1000000002", LineAt(now - 1h))};
    // What a run with the clock a month ahead left behind: 60 requests in its last hour, one
    // parcel due an hour after that, and one that was overdue even then.
    WatchState kept;
    for (const ParcelRecord& record : records) {
        kept.parcels.push_back({.parcel = KeyOf(record),
                                .lineMark = FactsOf(record).lineMark,
                                .changed = ahead,
                                .lastTry = ahead,
                                .failures = 1,
                                .due = ahead + 1h,
                                .morningOffset = 0s});
    }
    kept.parcels[1].due = now - 1h;
    for (int i = 0; i < 60; ++i) {
        kept.recentRequests.push_back(ahead - 1min * i);
    }
    WatchPlanner planner(now - 1h, random);
    planner.Restore(kept, now);
    planner.Sync(records, now);  // the same newest lines: nothing to take from them

    // The overdue one goes as soon as the hour of the 60 kept requests, counted from now, is over.
    const auto due = planner.NextDue(now);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->parcel, KeyOf(records[1]));
    EXPECT_EQ(due->when, now + 1h);
    // The other one is due within the longest wait the rules know (24 h and its tenth).
    const WatchState state = planner.State();
    const auto found = std::find_if(state.parcels.begin(), state.parcels.end(),
                                    [&](const auto& s) { return s.parcel == KeyOf(records[0]); });
    ASSERT_NE(found, state.parcels.end());
    const ParcelSchedule& first = *found;
    EXPECT_LE(first.due, now + 26h + 24min);
    EXPECT_LE(first.lastTry.value(), now);
    EXPECT_LE(first.changed, now);
}

}  // namespace
}  // namespace tamsel::watch::testing
