// What a refreshed trace means: the change rule, "just signed", the notification's texts, and
// what a refresh writes and tells.
#include "WatchTestSupport.h"
#include "core/tracking/QueryReply.h"
#include "core/watch/TraceChange.h"

namespace tamsel::watch::testing {
namespace {

using test::G;

// The four lines of one parcel's trace in time order: collected, arrived, left, signed. Cases list
// them newest first, as a stored trace is kept, unless a case says it is listed oldest first.
const Line kCollected{"2024-05-06 09:00:44", "【青禾市转运中心】已收取快件"};
const Line kArrived{"2024-05-06 12:17:44", "快件已到达【云溪县集散点】"};
const Line kLeft{"2024-05-06 15:51:44", "快件已从【白鹭湾分拨中心】发出，下一站【松岭镇营业部】"};
const Line kSigned{"2024-05-07 10:02:00", "已签收，签收人是：门卫老周"};

// Only the newest line decides a change: a different time or text there is Changed; equal traces,
// or none on either side, are Same; the same newest line over different or fewer older lines is
// Rewritten; a fetched trace whose newest line is older than the stored one, or an empty one
// against a stored trace, is Stale.
TEST(TraceChangeTest, AChangeIsANewNewestLine) {
    struct Case {
        const char* what;
        std::vector<Line> stored;
        std::vector<Line> fetched;
        TraceVerdict verdict;
        bool justSigned;
    };
    // These two vary one field of the newest line each, so either field alone is enough for
    // Changed.
    const Line sameTimeOtherText{kLeft.time, "快件已到达【松岭镇营业部】"};
    const Line otherTimeSameText{"2024-05-06 16:00:00", kLeft.text};
    // Two more wordings that count as signed.
    const Line spacedSign{"2024-05-07 10:02:00", "快件已由本人 签收"};
    const Line jointSign{"2024-05-07 10:02:00", "已投递并签收"};
    const Line noSign{"2024-05-07 10:02:00", "快件已被代签收"};  // 签收 after another character
    // In "signed before already" the new newest line follows a stored signed line, and justSigned
    // stays false. In "listed oldest first, older lines differ" the stored newest is kArrived, the
    // last line, and the fetched newest is kLeft, the first, so the verdict is Changed and not
    // Rewritten.
    const Case cases[] = {
        {"a first trace", {}, {kCollected}, TraceVerdict::Changed, false},
        {"a first trace, signed", {}, {kSigned, kCollected}, TraceVerdict::Changed, true},
        {"nothing new", {kArrived, kCollected}, {kArrived, kCollected}, TraceVerdict::Same, false},
        {"no lines either way", {}, {}, TraceVerdict::Same, false},
        {"a new line on top",
         {kArrived, kCollected},
         {kLeft, kArrived, kCollected},
         TraceVerdict::Changed,
         false},
        {"signed", {kLeft, kArrived}, {kSigned, kLeft, kArrived}, TraceVerdict::Changed, true},
        {"signed, by the spaced rule", {kLeft}, {spacedSign, kLeft}, TraceVerdict::Changed, true},
        {"signed, by the joint rule", {kLeft}, {jointSign, kLeft}, TraceVerdict::Changed, true},
        {"not signed by the rule", {kLeft}, {noSign, kLeft}, TraceVerdict::Changed, false},
        {"signed before already",
         {kSigned},
         {{"2024-05-07 11:00:00", "签收人补录：门卫"}, kSigned},
         TraceVerdict::Changed,
         false},
        {"the newest text changed",
         {kLeft, kArrived},
         {sameTimeOtherText, kArrived},
         TraceVerdict::Changed,
         false},
        {"the newest time changed",
         {kLeft, kArrived},
         {otherTimeSameText, kArrived},
         TraceVerdict::Changed,
         false},
        {"an older line changed",
         {kLeft, kArrived},
         {kLeft, kCollected},
         TraceVerdict::Rewritten,
         false},
        {"a line fewer below",
         {kLeft, kArrived, kCollected},
         {kLeft, kArrived},
         TraceVerdict::Rewritten,
         false},
        {"an old answer", {kLeft, kArrived}, {kArrived, kCollected}, TraceVerdict::Stale, false},
        {"an empty answer", {kLeft}, {}, TraceVerdict::Stale, false},
        {"listed oldest first, grown",
         {kCollected, kArrived},
         {kCollected, kArrived, kLeft},
         TraceVerdict::Changed,
         false},
        {"listed oldest first, older lines differ",
         {kCollected, kArrived},
         {kLeft, kArrived},
         TraceVerdict::Changed,
         false},
        {"times that are no times",
         {{"昨天", "运输中"}},
         {{"今天", "运输中"}},
         TraceVerdict::Changed,
         false},
    };
    // Record turns each case's lines into the record's times and descriptions texts, the form
    // CompareTraces takes from the store on both sides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParcelRecord stored = Record("申通", "268800000002", c.stored);
        const ParcelRecord fetched = Record("申通", "268800000002", c.fetched);
        const TraceComparison result =
            CompareTraces(stored.times, stored.descriptions, fetched.times, fetched.descriptions);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.justSigned, c.justSigned);
    }
}

// A trace whose times run oldest to newest, kCollected, kArrived, kLeft, gives its last line,
// kLeft. Times that do not read as times keep the first line, an empty time still gives a line,
// and only an empty trace gives none.
TEST(TraceChangeTest, TheNewestLineIsTheFirstUnlessTheTraceIsListedOldestFirst) {
    struct Case {
        std::vector<Line> lines;
        std::optional<Line> newest;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{kLeft, kArrived, kCollected}, kLeft},
        {{kCollected, kArrived, kLeft}, kLeft},
        {{{"昨天", "a"}, {"前天", "b"}}, Line{"昨天", "a"}},
        {{{"", "a"}}, Line{"", "a"}},
    };
    for (const Case& c : cases) {
        const ParcelRecord record = Record("申通", "1", c.lines);
        const auto newest = NewestLineOf(record.times, record.descriptions);
        ASSERT_EQ(newest.has_value(), c.newest.has_value());
        if (newest) {
            EXPECT_EQ(newest->time, c.newest->time);
            // The description comes back in the text type, so the case's UTF-8 text goes through G
            // before it is compared.
            EXPECT_EQ(newest->description, G(c.newest->text));
        }
    }
}

// The summary joins company, trimmed number and remark with spaces. The remark 双击备注 is left out
// just like an empty one, and a full-width company name stays as written. The body is the newest
// line's time and text, or only the text when the time is empty. A just-signed change adds a first
// body line of its own.
TEST(TraceChangeTest, TheNoticeNamesCourierNumberAndRemarkAndShowsTheNewestLine) {
    struct Case {
        std::string company;
        std::string number;
        std::string remark;
        std::vector<Line> stored;
        std::vector<Line> fetched;
        std::string summary;  // UTF-8
        std::string body;
    };
    const Case cases[] = {
        {"申通",
         "268800000002",
         "",
         {kArrived},
         {kLeft, kArrived},
         "申通 268800000002",
         "2024-05-06 15:51:44 快件已从【白鹭湾分拨中心】发出，下一站【松岭镇营业部】"},
        {"申通",
         "268800000002",
         "双击备注",
         {kArrived},
         {kLeft, kArrived},
         "申通 268800000002",
         "2024-05-06 15:51:44 快件已从【白鹭湾分拨中心】发出，下一站【松岭镇营业部】"},
        {"顺丰",
         " SF1000000002 ",
         "妈妈的书",
         {},
         {kCollected},
         "顺丰 SF1000000002 妈妈的书",
         "2024-05-06 09:00:44 【青禾市转运中心】已收取快件"},
        {"ＥＭＳ",
         "1100000000002",
         "",
         {kLeft},
         {kSigned, kLeft},
         "ＥＭＳ 1100000000002",
         "已签收\n2024-05-07 10:02:00 已签收，签收人是：门卫老周"},
        {"韵达", "4300000000002", "", {}, {{"", "运输中"}}, "韵达 4300000000002", "运输中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        const ParcelRecord stored = Record(c.company, c.number, c.stored, c.remark);
        const ParcelRecord fetched = Record(c.company, c.number, c.fetched);
        const TraceComparison comparison =
            CompareTraces(stored.times, stored.descriptions, fetched.times, fetched.descriptions);
        ASSERT_EQ(comparison.verdict, TraceVerdict::Changed);
        // The notice takes company, number and remark from the stored record, and the newest line
        // and justSigned from the comparison; its parcel key is the stored record's key.
        const ChangeNotice notice = ChangeNoticeOf(stored, comparison);
        EXPECT_EQ(test::Utf8(notice.summary), c.summary);
        EXPECT_EQ(test::Utf8(notice.body), c.body);
        EXPECT_EQ(notice.parcel, KeyOf(stored));
        EXPECT_EQ(notice.justSigned, comparison.justSigned);
    }
}

// Changed writes and notifies. A rewritten trace is written without a notice and counts as
// Unchanged. The same trace or an old answer does neither. An error reply, a reply without lines
// or no reply at all is Failed and writes nothing.
TEST(TraceChangeTest, ARefreshWritesAChangeAndTellsItOnceWhatItIs) {
    const ParcelRecord stored = Record("申通", "268800000002", {kArrived, kCollected}, "书");
    struct Case {
        const char* what;
        std::string reply;
        RefreshOutcome outcome;
        bool write;
        bool notice;
    };
    const Case cases[] = {
        {"a new line", ReplyWith({kLeft, kArrived, kCollected}), RefreshOutcome::Changed, true,
         true},
        {"the same trace", ReplyWith({kArrived, kCollected}), RefreshOutcome::Unchanged, false,
         false},
        {"older lines differ", ReplyWith({kArrived}), RefreshOutcome::Unchanged, true, false},
        {"an old answer", ReplyWith({kCollected}), RefreshOutcome::Unchanged, false, false},
        {"an error reply", R"({"message":"no such number","status":"201"})", RefreshOutcome::Failed,
         false, false},
        {"no lines in it", R"({"context":"?"})", RefreshOutcome::Failed, false, false},
        {"no reply at all", "", RefreshOutcome::Failed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The raw reply text is parsed first, and DecideRefresh works on the parsed reply.
        const RefreshDecision decision = DecideRefresh(stored, tracking::ReadQueryReply(c.reply));
        EXPECT_EQ(decision.outcome, c.outcome);
        EXPECT_EQ(decision.write, c.write);
        EXPECT_EQ(decision.notice.has_value(), c.notice);
        if (c.write) {
            // The record keeps its own number and company; the trace is the fetched one.
            EXPECT_EQ(decision.payload.number, stored.number);
            EXPECT_EQ(decision.payload.company, stored.company);
            // Only two cases write: the new-line case must carry the full fetched trace, the
            // older-lines case the one-line trace it fetched.
            const ParcelRecord fetched =
                Record("申通", "268800000002",
                       c.notice ? std::vector<Line>{kLeft, kArrived, kCollected}
                                : std::vector<Line>{kArrived});
            EXPECT_EQ(decision.payload.times, fetched.times);
            EXPECT_EQ(decision.payload.texts, fetched.descriptions);
        }
        if (c.notice) {
            EXPECT_EQ(test::Utf8(decision.notice->summary), "申通 268800000002 书");
        }
    }
    // A failure says what the user would have been told.
    const RefreshDecision failed =
        DecideRefresh(stored, tracking::ReadQueryReply(R"({"message":"x","status":"201"})"));
    // The failure text is the same one ReplyErrorText makes for that reply, and it includes the
    // error-code wording.
    EXPECT_EQ(failed.failure, tracking::ReplyErrorText(R"({"message":"x","status":"201"})"));
    EXPECT_NE(failed.failure.find(G("错误代码")), std::string::npos);
}

// DecideRefresh keeps nothing between these calls. Whether a notice repeats depends only on what
// the stored record holds.
TEST(TraceChangeTest, TheSameAnswerTwiceIsToldOnceWhenTheFirstWasStored) {
    ParcelRecord stored = Record("申通", "268800000002", {kArrived});
    const tracking::QueryReply reply = tracking::ReadQueryReply(ReplyWith({kSigned, kArrived}));
    const RefreshDecision first = DecideRefresh(stored, reply);
    ASSERT_TRUE(first.notice);
    EXPECT_TRUE(first.notice->justSigned);
    // Not stored (a failed write): the next refresh tells it, as it was never told.
    EXPECT_TRUE(DecideRefresh(stored, reply).notice);
    // Stored: nothing more to tell.
    stored.times = first.payload.times;
    stored.descriptions = first.payload.texts;
    const RefreshDecision second = DecideRefresh(stored, reply);
    EXPECT_FALSE(second.notice);
    EXPECT_FALSE(second.write);
    EXPECT_EQ(second.outcome, RefreshOutcome::Unchanged);
}

}  // namespace
}  // namespace tamsel::watch::testing
