// Long runs of the schedule on a simulated clock: many parcels against the hourly cap, the
// start and the mornings without bursts, and the intervals kept while the cap does not bind.
#include <map>
#include <set>

#include "PlannerDriver.h"
#include "WatchTestSupport.h"

namespace tamsel::watch::testing {
namespace {

using namespace std::chrono_literals;

// The most requests that fall into any hour [t, t + 1 h), t running over the request times.
std::size_t BusiestHour(const std::vector<SentRequest>& sent) {
    std::size_t busiest = 0;
    std::size_t end = 0;
    for (std::size_t begin = 0; begin < sent.size(); ++begin) {
        end = std::max(end, begin);
        while (end < sent.size() && sent[end].at < sent[begin].at + 1h) {
            ++end;
        }
        busiest = std::max(busiest, end - begin);
    }
    return busiest;
}

std::string NumberOf(int i) {
    return "SIM" + std::to_string(100000 + i);
}

TEST(PaceSimulationTest, FiveHundredParcelsOverThreeDaysKeepTheCapTheNightAndTheGaps) {
    LocalZone zone(kChinaZone);
    SeededRandom random(20240506);
    std::mt19937 service(7);  // what the simulated service answers
    const WallTime start = At("2024-05-06 09:30:00");
    const WallTime end = start + 72h;

    std::vector<ParcelRecord> records;
    for (int i = 0; i < 500; ++i) {
        const WallTime lineTime = start - Seconds(service() % (10 * 24 * 3600));
        records.push_back(Record(i % 2 ? "申通" : "韵达", NumberOf(i),
                                 {{LocalText(lineTime), "快件已到达【云溪县集散点】"}}));
    }
    WatchPlanner planner(start, random);
    planner.Sync(records, start);

    // The service: now and then a new line (once in a while a signed one), now and then a
    // failure. A new line is stored, as the gui stores it before it syncs.
    int signedCount = 0;
    std::map<ParcelKey, WallTime> signedAt;
    PlannerDriver driver(planner, records, [&](const ParcelKey& parcel, WallTime now) {
        const unsigned roll = service() % 100;
        if (roll < 5) {
            return RefreshOutcome::Failed;
        }
        if (roll < 25) {
            ParcelRecord& record = records.at(std::stoul(parcel.number.substr(3)) - 100000);
            const bool signs = service() % 10 == 0;
            if (signs) {
                ++signedCount;
                signedAt[parcel] = now;
            }
            record.times = LocalText(now) + "\r\n" + record.times;
            record.descriptions =
                test::G(signs ? "已签收，签收人是：本人" : "快件已从【白鹭湾分拨中心】发出") +
                "\r\n" + record.descriptions;
            return RefreshOutcome::Changed;
        }
        return RefreshOutcome::Unchanged;
    });
    const std::vector<SentRequest> sent = driver.Run(start, end);
    ASSERT_FALSE(sent.empty());

    // At most 60 in any hour.
    EXPECT_LE(BusiestHour(sent), 60u);
    // No burst at the start: the first after the start delay, then at least 30 s apart.
    EXPECT_GE(sent.front().at - start, 60s);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        ASSERT_GE(sent[i].at - sent[i - 1].at, 30s) << LocalText(sent[i].at);
    }
    // Nothing in the night.
    for (const SentRequest& request : sent) {
        ASSERT_GE(LocalFieldsOf(request.at).hour, 7) << LocalText(request.at);
    }
    // The cap is used, not a trickle: about a minute apart through the 51 daytime hours.
    EXPECT_GT(sent.size(), 51u * 50);
    // No parcel is starved: every one still watched got its turns.
    std::map<ParcelKey, int> tries;
    for (const SentRequest& request : sent) {
        ++tries[request.parcel];
    }
    EXPECT_GT(signedCount, 0);
    for (const ParcelRecord& record : records) {
        if (!history::IsSigned(record.descriptions)) {
            EXPECT_GE(tries[KeyOf(record)], 3) << record.number;
        }
    }
    // Signed parcels were not asked again once their signed trace was stored.
    for (const SentRequest& request : sent) {
        const auto found = signedAt.find(request.parcel);
        EXPECT_TRUE(found == signedAt.end() || request.at <= found->second)
            << request.parcel.number;
    }
    EXPECT_EQ(planner.WatchedCount(end), 500u - std::size_t(signedCount));
}

TEST(PaceSimulationTest, BelowTheCapEachParcelKeepsItsInterval) {
    LocalZone zone(kChinaZone);
    SeededRandom random(99);
    const WallTime start = At("2024-05-06 08:00:00");
    std::vector<ParcelRecord> records;
    std::map<ParcelKey, Seconds> interval;
    for (int i = 0; i < 20; ++i) {
        const bool fresh = i < 10;
        records.push_back(
            Record("顺丰", NumberOf(i), {{LocalText(start - (fresh ? 1h : 5 * 24h)), "运输中"}}));
        interval[KeyOf(records.back())] = fresh ? 2h : 8h;
    }
    WatchPlanner planner(start, random);
    planner.Sync(records, start);
    PlannerDriver driver(planner, records,
                         [](const ParcelKey&, WallTime) { return RefreshOutcome::Unchanged; });
    const auto sent = driver.Run(start, start + 24h);

    std::map<ParcelKey, WallTime> previous;
    int measured = 0;
    for (const SentRequest& request : sent) {
        const auto found = previous.find(request.parcel);
        if (found != previous.end()) {
            const Seconds wait = interval[request.parcel];
            const Seconds gap = std::chrono::duration_cast<Seconds>(request.at - found->second);
            EXPECT_GE(gap, wait) << LocalText(request.at);
            // A gap that did not cross the night: the interval, its tenth, and the pace.
            if (SameLocalDay(found->second, request.at) &&
                LocalFieldsOf(found->second + wait + wait / 10 + 45min).hour >= 7 &&
                SameLocalDay(found->second, found->second + wait + wait / 10 + 45min)) {
                EXPECT_LE(gap, wait + wait / 10 + 45min) << LocalText(request.at);
                ++measured;
            }
        }
        previous[request.parcel] = request.at;
    }
    EXPECT_GT(measured, 50);
    EXPECT_EQ(previous.size(), 20u);  // every parcel had its first try within the day
}

}  // namespace
}  // namespace tamsel::watch::testing
