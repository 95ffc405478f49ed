#pragma once
// Wall-clock time as the watch sees it. Every decision takes the time as an argument, so tests
// move the clock by passing another value; only WallClockNow() reads the real clock. Local
// time (the night pause, "today", the times of trace lines) goes through the C library's
// conversion, so it follows the TZ variable and the system's zone, daylight saving included.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamsel::watch {

using WallClock = std::chrono::system_clock;
using WallTime = WallClock::time_point;
using Seconds = std::chrono::seconds;

// The real clock, the one the program passes in.
WallTime WallClockNow();

// A calendar date and time of day in the local zone.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

LocalDateTime LocalFieldsOf(WallTime time);
// The years a moment may fall in: the clock counts nanoseconds in 64 bits, which reach no
// further than the year 2262, so the watch keeps well within that.
inline constexpr int kFirstYear = 1970;
inline constexpr int kLastYear = 2199;
// The first second after kLastYear, in seconds since 1970 (UTC).
inline constexpr std::int64_t kEndOfYears = 7258118400;

// The moment of a local date and time; nothing when the fields are out of range (years
// kFirstYear to kLastYear). A time that does not exist locally (skipped by a change to summer
// time) is taken as the C library's mktime takes it, an hour later.
std::optional<WallTime> FromLocal(const LocalDateTime& fields);

// The time of a trace line, "2024-05-03 18:20:11" (also with "/" in the date, "T" before the
// time, or without seconds), as local time; nothing for any other text.
std::optional<WallTime> ParseLineTime(std::string_view text);

// Whether two moments fall on the same local calendar day.
bool SameLocalDay(WallTime a, WallTime b);

// The first moment at or after `time` whose local time of day is `hour`:00:00.
WallTime NextLocalHour(WallTime time, int hour);

// Seconds since 1970 and back, for files. FromEpochSeconds takes 0 to kEndOfYears - 1.
std::int64_t EpochSecondsOf(WallTime time);
WallTime FromEpochSeconds(std::int64_t seconds);

}  // namespace tamsel::watch
