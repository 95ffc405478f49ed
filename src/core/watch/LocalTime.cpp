/*
 * Converts between wall-clock moments and local calendar fields through the C library's
 * localtime_r and mktime, and parses trace-line times. Parsing reads fixed-width digit groups with
 * ReadDigits and ReadSeparator, then hands the fields to FromLocal, which checks ranges with
 * DaysInMonth before calling mktime. NextLocalHour steps whole calendar days through mktime rather
 * than adding 24 hours.
 */
#include "core/watch/LocalTime.h"

#include <ctime>

namespace tamsel::watch {
namespace {

// Reads exactly count decimal digits starting at at; on failure at is left unmoved, though value
// may already hold a partial number.
bool ReadDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool ReadSeparator(std::string_view text, std::size_t& at, std::string_view allowed) {
    if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) {
        return false;
    }
    ++at;
    return true;
}

// Gregorian rule: 2000 is a leap year because it divides by 400, while 2100 is not because it
// divides by 100 only; month must be 1 to 12, which FromLocal checks before calling this.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

WallTime WallClockNow() {
    return WallClock::now();
}

LocalDateTime LocalFieldsOf(WallTime time) {
    const std::time_t t = WallClock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<WallTime> FromLocal(const LocalDateTime& fields) {
    // The range checks run before mktime, which would otherwise quietly turn a February 30 into a
    // day of March instead of refusing it.
    if (fields.year < kFirstYear || fields.year > kLastYear || fields.month < 1 ||
        fields.month > 12 || fields.day < 1 ||
        fields.day > DaysInMonth(fields.year, fields.month) || fields.hour < 0 ||
        fields.hour > 23 || fields.minute < 0 || fields.minute > 59 || fields.second < 0 ||
        fields.second > 59) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = fields.year - 1900;
    local.tm_mon = fields.month - 1;
    local.tm_mday = fields.day;
    local.tm_hour = fields.hour;
    local.tm_min = fields.minute;
    local.tm_sec = fields.second;
    local.tm_isdst = -1;  // let the zone's rules say whether summer time applies
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1) || t < 0 || t >= kEndOfYears) {
        return std::nullopt;  // 1970-01-01 or 2199-12-31 in a zone that moves it across
    }
    return WallClock::from_time_t(t);
}

std::optional<WallTime> ParseLineTime(std::string_view text) {
    LocalDateTime fields;
    std::size_t at = 0;
    if (!ReadDigits(text, at, 4, fields.year) || !ReadSeparator(text, at, "-/") ||
        !ReadDigits(text, at, 2, fields.month) || !ReadSeparator(text, at, "-/") ||
        !ReadDigits(text, at, 2, fields.day) || !ReadSeparator(text, at, " T") ||
        !ReadDigits(text, at, 2, fields.hour) || !ReadSeparator(text, at, ":") ||
        !ReadDigits(text, at, 2, fields.minute)) {
        return std::nullopt;
    }
    // Seconds are optional: "2024-05-03 18:20" ends here with second left at 0, and anything after
    // the minutes must be ':' and two digits.
    if (at < text.size() &&
        (!ReadSeparator(text, at, ":") || !ReadDigits(text, at, 2, fields.second))) {
        return std::nullopt;
    }
    // Any trailing text, such as a zone suffix, makes the whole line unreadable.
    if (at != text.size()) {
        return std::nullopt;
    }
    return FromLocal(fields);
}

bool SameLocalDay(WallTime a, WallTime b) {
    const LocalDateTime x = LocalFieldsOf(a);
    const LocalDateTime y = LocalFieldsOf(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

WallTime NextLocalHour(WallTime time, int hour) {
    LocalDateTime fields = LocalFieldsOf(time);
    fields.hour = hour;
    fields.minute = 0;
    fields.second = 0;
    // Today's, else the next day's that is not before `time` (a day or two on: a calendar
    // step through mktime, so a day of 23 or 25 hours is counted right).
    for (int days = 0; days < 3; ++days) {
        LocalDateTime day = fields;
        day.day += days;
        std::tm local{};
        local.tm_year = day.year - 1900;
        local.tm_mon = day.month - 1;
        local.tm_mday = day.day;  // mktime carries an overflowing day into the next month
        local.tm_hour = day.hour;
        local.tm_isdst = -1;
        // Minutes and seconds stay 0 from the zeroed tm, so each candidate is hour:00:00 on the
        // shifted day.
        const std::time_t t = std::mktime(&local);
        if (t == static_cast<std::time_t>(-1)) {
            break;
        }
        const WallTime candidate = WallClock::from_time_t(t);
        // At 18:20 asking for hour 8, today's 08:00 is earlier, so the loop moves on to tomorrow's
        // 08:00.
        if (candidate >= time) {
            return candidate;
        }
    }
    // When mktime fails, or no candidate within three days reaches time, time itself is returned.
    return time;
}

std::int64_t EpochSecondsOf(WallTime time) {
    // Truncates toward zero to whole seconds, dropping any fraction.
    return std::chrono::duration_cast<Seconds>(time.time_since_epoch()).count();
}

WallTime FromEpochSeconds(std::int64_t seconds) {
    return WallTime(Seconds(seconds));
}

}  // namespace tamsel::watch
