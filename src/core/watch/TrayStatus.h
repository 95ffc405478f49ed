#pragma once
// What the tray's tooltip says about the parcels: "快递查询小助手 · 在途 N 件 · 今日签收 M 件".
//
//   在途 (on the way): the parcels not signed for, by the history list's rule (IsSigned);
//       a number added without a trace yet counts too: the user is waiting for it.
//   今日签收 (signed today): the parcels signed for whose signing line is dated today in local
//       time. The signing line is the newest line that by itself meets the signed rule; a
//       parcel whose signing line has no readable time is not counted.
// A parcel is the pair company and trimmed number (ParcelRecord.h): records that share it are
// counted once, by the first of them.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"
#include "core/watch/LocalTime.h"
#include "core/watch/ParcelRecord.h"

namespace tamsel::watch {

struct ParcelCounts {
    std::size_t onTheWay = 0;
    std::size_t signedToday = 0;
    friend bool operator==(const ParcelCounts&, const ParcelCounts&) = default;
};

ParcelCounts CountParcels(const std::vector<ParcelRecord>& records, WallTime now);

// The time of the record's signing line, when it is signed for and that line has one.
std::optional<WallTime> SignedTimeOf(const ParcelRecord& record);

// "快递查询小助手 · 在途 N 件 · 今日签收 M 件", GBK.
text::Text TrayTooltipText(const ParcelCounts& counts);

}  // namespace tamsel::watch
