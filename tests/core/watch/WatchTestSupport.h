#pragma once
// Helpers of the watch tests: random draws the test decides, history records written as
// readable UTF-8, moments given as local times, and replies as the service sends them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/watch/LocalTime.h"
#include "core/watch/ParcelRecord.h"
#include "core/watch/RandomSource.h"
#include "support/Gbk.h"
#include "support/LocalZone.h"

namespace tamsel::watch::testing {

// China's zone as a POSIX rule (no summer time), and central Europe's with its summer time,
// so the tests need no zone database.
inline constexpr const char* kChinaZone = "CST-8";
inline constexpr const char* kEuropeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

using test::LocalZone;

// Gives the same draw every time.
class FixedRandom final : public RandomSource {
  public:
    explicit FixedRandom(double value) : value_(value) {}
    double Next() override {
        ++draws;
        return value_;
    }
    int draws = 0;

  private:
    double value_;
};

// A local time written "2024-05-03 18:20:11"; fails the test when it does not read.
inline WallTime At(const std::string& local) {
    const auto time = ParseLineTime(local);
    EXPECT_TRUE(time.has_value()) << local;
    return time.value_or(WallTime{});
}

inline std::string LocalText(WallTime time) {
    const LocalDateTime f = LocalFieldsOf(time);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return buffer;
}

struct Line {
    std::string time;  // as the trace shows it
    std::string text;  // UTF-8
};

// A record whose trace has `lines` (newest first, as the service lists them); texts in UTF-8.
inline ParcelRecord Record(const std::string& company, const std::string& number,
                           const std::vector<Line>& lines = {}, const std::string& remark = "") {
    ParcelRecord record;
    record.company = test::G(company);
    record.number = number;
    record.remark = test::G(remark);
    for (const Line& line : lines) {
        record.times += line.time + "\r\n";
        record.descriptions += test::G(line.text) + "\r\n";
    }
    return record;
}

}  // namespace tamsel::watch::testing

namespace tamsel::watch::testing {

// A tracking reply as the service sends it (after the fetch's conversion to GBK), with
// `lines` newest first.
inline std::string ReplyWith(const std::vector<Line>& lines) {
    std::string reply = R"({"message":"ok","nu":"1","ischeck":"0","status":"200","data":[)";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        reply += i == 0 ? "" : ",";
        reply += R"({"time":")" + lines[i].time + R"(","context":")" + test::G(lines[i].text) +
                 R"(","ftime":")" + lines[i].time + R"("})";
    }
    return reply + "]}";
}

}  // namespace tamsel::watch::testing
