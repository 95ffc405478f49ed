// Local time as the watch reads it: the times of trace lines, the calendar day, and the next
// morning hour across the changes to and from summer time.
#include "WatchTestSupport.h"

namespace tamsel::watch::testing {
namespace {

using namespace std::chrono_literals;

TEST(LocalTimeTest, TraceLineTimesReadInTheLocalZone) {
    LocalZone zone(kChinaZone);
    struct Case {
        const char* text;
        std::optional<std::int64_t> epoch;  // seconds since 1970 UTC
    };
    const Case cases[] = {
        {"2024-05-03 18:20:11", 1714731611},  // 10:20:11 UTC
        {"2024/05/03 18:20:11", 1714731611},
        {"2024-05-03T18:20:11", 1714731611},
        {"2024-05-03 18:20", 1714731600},
        {"2024-02-29 00:00:00", 1709136000},  // a leap day
        {"2023-02-29 00:00:00", std::nullopt},
        {"2024-13-01 00:00:00", std::nullopt},
        {"2024-05-03 24:00:00", std::nullopt},
        {"2024-05-03 18:60:00", std::nullopt},
        {"2024-05-03", std::nullopt},
        {"2024-05-03 18:20:11 ", std::nullopt},
        {" 2024-05-03 18:20:11", std::nullopt},
        {"2024-5-3 18:20:11", std::nullopt},
        {"", std::nullopt},
        {"\xD7\xF2\xCC\xEC", std::nullopt},  // 昨天 in GBK
        {"2199-12-31 23:59:59", 7258089599},
        {"2200-01-01 00:00:00", std::nullopt},  // beyond the years the clock can count
        {"9999-12-31 23:59:59", std::nullopt},
        {"1970-01-01 07:59:59", std::nullopt},  // before 1970 in UTC
    };
    for (const Case& c : cases) {
        const auto time = ParseLineTime(c.text);
        ASSERT_EQ(time.has_value(), c.epoch.has_value()) << c.text;
        if (time) {
            EXPECT_EQ(EpochSecondsOf(*time), *c.epoch) << c.text;
        }
    }
}

TEST(LocalTimeTest, TheSameLineTimeIsAnotherMomentInAnotherZone) {
    std::int64_t china = 0;
    std::int64_t europe = 0;
    {
        LocalZone zone(kChinaZone);
        china = EpochSecondsOf(At("2024-05-03 18:20:11"));
    }
    {
        LocalZone zone(kEuropeZone);  // summer time in May: UTC+2
        europe = EpochSecondsOf(At("2024-05-03 18:20:11"));
    }
    EXPECT_EQ(europe - china, 6 * 3600);
}

TEST(LocalTimeTest, TheNextMorningHourCountsTheDayAsLongAsItIs) {
    LocalZone zone(kEuropeZone);
    struct Case {
        const char* from;
        const char* expected;
        Seconds wait;
    };
    const Case cases[] = {
        {"2024-05-03 00:30:00", "2024-05-03 07:00:00", 6h + 30min},
        {"2024-05-03 06:59:59", "2024-05-03 07:00:00", 1s},
        {"2024-05-03 07:00:00", "2024-05-03 07:00:00", 0s},
        {"2024-05-03 07:00:01", "2024-05-04 07:00:00", 24h - 1s},
        {"2024-05-31 23:00:00", "2024-06-01 07:00:00", 8h},  // into the next month
        {"2024-12-31 23:00:00", "2025-01-01 07:00:00", 8h},  // and year
        // The night summer time begins (02:00 becomes 03:00) is an hour shorter...
        {"2024-03-31 00:30:00", "2024-03-31 07:00:00", 5h + 30min},
        {"2024-03-30 12:00:00", "2024-03-31 07:00:00", 18h},
        // ...and the night it ends (03:00 becomes 02:00 again) an hour longer.
        {"2024-10-27 00:30:00", "2024-10-27 07:00:00", 7h + 30min},
    };
    for (const Case& c : cases) {
        const WallTime from = At(c.from);
        const WallTime next = NextLocalHour(from, 7);
        EXPECT_EQ(LocalText(next), c.expected) << c.from;
        EXPECT_EQ(next - from, c.wait) << c.from;
    }
}

TEST(LocalTimeTest, TodayIsTheLocalCalendarDay) {
    // 2024-05-03 23:30 in China is 15:30 UTC, the same day in Europe; 00:30 on the 4th in
    // China is still the 3rd in Europe.
    const WallTime lateEvening = FromEpochSeconds(1714750200);  // 2024-05-03 23:30 +08
    const WallTime afterMidnight = lateEvening + 1h;
    {
        LocalZone zone(kChinaZone);
        EXPECT_FALSE(SameLocalDay(lateEvening, afterMidnight));
        EXPECT_TRUE(SameLocalDay(lateEvening, At("2024-05-03 00:00:00")));
    }
    {
        LocalZone zone(kEuropeZone);
        EXPECT_TRUE(SameLocalDay(lateEvening, afterMidnight));
    }
}

TEST(LocalTimeTest, FieldsOutOfRangeMakeNoMoment) {
    EXPECT_FALSE(FromLocal({2024, 4, 31, 12, 0, 0}));
    EXPECT_FALSE(FromLocal({2024, 0, 1, 12, 0, 0}));
    EXPECT_FALSE(FromLocal({1969, 12, 31, 12, 0, 0}));
    EXPECT_TRUE(FromLocal({2024, 4, 30, 23, 59, 59}));
}

}  // namespace
}  // namespace tamsel::watch::testing
