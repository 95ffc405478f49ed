// The tray's tooltip: parcels on the way and parcels signed for today, in local time.
#include "WatchTestSupport.h"
#include "core/text/CodePage.h"
#include "core/watch/TrayStatus.h"

namespace tamsel::watch::testing {
namespace {

using namespace std::chrono_literals;

TEST(TrayStatusTest, TheTooltipSaysWhatIsOnTheWayAndWhatWasSignedToday) {
    EXPECT_EQ(test::Utf8(TrayTooltipText({3, 1})), "快递查询小助手 · 在途 3 件 · 今日签收 1 件");
    EXPECT_EQ(test::Utf8(TrayTooltipText({0, 0})), "快递查询小助手 · 在途 0 件 · 今日签收 0 件");
    EXPECT_EQ(test::Utf8(TrayTooltipText({1234, 56})),
              "快递查询小助手 · 在途 1234 件 · 今日签收 56 件");
    // The gui's conversion gives the middle dot back, as the tray shows it.
    EXPECT_EQ(text::GbkToUtf16(TrayTooltipText({2, 0})),
              u"快递查询小助手 \u00B7 在途 2 件 \u00B7 今日签收 0 件");
}

TEST(TrayStatusTest, CountsFollowTheSignedRuleAndTheLocalDay) {
    LocalZone zone(kChinaZone);
    const WallTime now = At("2024-05-07 20:00:00");
    const Line moving{"2024-05-07 09:00:00", "快件已到达【松岭镇营业部】"};
    std::vector<ParcelRecord> records = {
        Record("申通", "1", {moving}),  // on the way
        Record("申通", "2"),            // added, no trace
        Record("申通", "3", {{"2024-05-07 08:00:00", "已签收，签收人是：本人"}, moving}),  // today
        Record("申通", "4", {{"2024-05-06 23:59:59", "已签收，签收人是：本人"}}),  // yesterday
        Record("申通", "5", {{"2024-05-07 00:00:00", "快件已投递并签收"}}),        // today
        // Signed in an older line, a later line after it: the signing line's day counts.
        Record("申通", "6",
               {{"2024-05-07 10:00:00", "客户来电咨询"}, {"2024-05-06 18:00:00", "签收人：门卫"}}),
        Record("申通", "7", {{"昨天", "签收人：门卫"}}),  // no readable time: not counted
        Record("申通", "8", {{"2024-05-07 08:00:00", "快件已被代签收"}}),  // not signed by the rule
        Record("申通", " 1 ", {moving}),  // the same parcel as the first: counted once
        Record("顺丰", "1", {moving}),    // another courier's number 1: another parcel
    };
    EXPECT_EQ(CountParcels(records, now), (ParcelCounts{4, 2}));
    // Past midnight the signed ones are yesterday's.
    EXPECT_EQ(CountParcels(records, At("2024-05-08 00:00:01")), (ParcelCounts{4, 0}));
    EXPECT_EQ(SignedTimeOf(records[5]), At("2024-05-06 18:00:00"));
    EXPECT_FALSE(SignedTimeOf(records[0]));
    EXPECT_FALSE(SignedTimeOf(records[6]));
}

}  // namespace
}  // namespace tamsel::watch::testing
