/*
 * Counts the parcels for the tray tooltip and builds its text. CountParcels visits each distinct
 * parcel once. An unsigned parcel counts as on the way. A signed one counts as signed today only
 * when SignedTimeOf finds a readable signing time on the same local day as `now`. TrayTooltipText
 * joins fixed GBK pieces with the two counts.
 */
#include "core/watch/TrayStatus.h"

#include <string>

namespace tamsel::watch {
namespace {

// "快递查询小助手 · 在途 ", " 件 · 今日签收 ", " 件".
constexpr std::string_view kTooltipStart =
    "\xBF\xEC\xB5\xDD\xB2\xE9\xD1\xAF\xD0\xA1\xD6\xFA\xCA\xD6\x20\xA1\xA4\x20\xD4\xDA\xCD\xBE\x20";
constexpr std::string_view kTooltipMiddle =
    "\x20\xBC\xFE\x20\xA1\xA4\x20\xBD\xF1\xC8\xD5\xC7\xA9\xCA\xD5\x20";
constexpr std::string_view kTooltipEnd = "\x20\xBC\xFE";

}  // namespace

std::optional<WallTime> SignedTimeOf(const ParcelRecord& record) {
    // The whole trace decides first: if it is not signed, no line's time is looked at.
    if (!history::IsSigned(record.descriptions)) {
        return std::nullopt;
    }
    std::optional<WallTime> newest;
    // Among the lines that each meet the signed rule, the latest readable time wins; lines whose
    // time does not parse are skipped, and if all are skipped the result is empty.
    for (const history::TraceRow& row : history::TraceRowsOf(record.times, record.descriptions)) {
        if (!history::IsSigned(row.description)) {
            continue;
        }
        const auto time = ParseLineTime(row.time);
        // Only a strictly later time replaces the kept one, so of two equal times the first stays.
        if (time && (!newest || *time > *newest)) {
            newest = time;
        }
    }
    return newest;
}

ParcelCounts CountParcels(const std::vector<ParcelRecord>& records, WallTime now) {
    ParcelCounts counts;
    for (const ParcelRecord* record : DistinctParcels(records)) {
        if (!history::IsSigned(record->descriptions)) {
            ++counts.onTheWay;
            continue;
        }
        const auto signedAt = SignedTimeOf(*record);
        // A signed parcel without a readable signing time counts in neither total.
        if (signedAt && SameLocalDay(*signedAt, now)) {
            ++counts.signedToday;
        }
    }
    return counts;
}

text::Text TrayTooltipText(const ParcelCounts& counts) {
    // The counts are written as decimal digits, so 3 and 1 give the start piece, "3", the middle
    // piece, "1", then the end piece.
    return text::Text(kTooltipStart) + std::to_string(counts.onTheWay) +
           text::Text(kTooltipMiddle) + std::to_string(counts.signedToday) +
           text::Text(kTooltipEnd);
}

}  // namespace tamsel::watch
