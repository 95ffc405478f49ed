// Any bytes as the watch's state file: what is read of it writes back to a text that reads the
// same, and a planner takes it up and answers without fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/watch/WatchStateFile.h"

using namespace tamsel::watch;

namespace {

class FixedRandom final : public RandomSource {
  public:
    double Next() override { return 0.5; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const StateFileRead read = ParseWatchState(input);
    if (read.status != StateFileStatus::Ok && read.status != StateFileStatus::Damaged) {
        return 0;
    }
    const StateFileRead again = ParseWatchState(WatchStateText(read.state));
    if (again.status != StateFileStatus::Ok || again.state.parcels != read.state.parcels ||
        again.state.recentRequests != read.state.recentRequests) {
        __builtin_trap();
    }
    FixedRandom random;
    const WallTime now = FromEpochSeconds(1714960800);
    WatchPlanner planner(now, random);
    planner.Restore(read.state, now);
    std::vector<ParcelRecord> records;
    for (const ParcelSchedule& s : read.state.parcels) {
        records.push_back({s.parcel.number, s.parcel.company, {}, {}, {}});
    }
    planner.Sync(records, now);
    if (const auto due = planner.NextDue(now)) {
        // Never before now, and never further than the longest wait (a day and its tenth), a
        // night (with an hour more when summer time ends), the morning's half hour and the
        // pace's hour beyond it.
        if (due->when < now || due->when > now + 24h + 144min + 8h + 30min + 1h) {
            __builtin_trap();
        }
    }
    return 0;
}
