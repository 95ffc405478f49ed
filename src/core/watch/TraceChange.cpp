/*
 * Turns a query's answer for one stored record into what the refresh does. DecideRefresh turns
 * away answers without trace lines, builds the payload to store, and asks CompareTraces for a
 * verdict. From that verdict it picks the outcome, whether to write, and, only for Changed, the
 * notice that ChangeNoticeOf builds. CompareTraces judges by the two traces and their newest lines
 * and reads no other state.
 */
#include "core/watch/TraceChange.h"

namespace tamsel::watch {

TraceComparison CompareTraces(std::string_view storedTimes, std::string_view storedDescriptions,
                              std::string_view fetchedTimes, std::string_view fetchedDescriptions) {
    TraceComparison result;
    // The fetched newest line is taken before any verdict, so every returned comparison carries
    // it, Same included.
    result.newest = NewestLineOf(fetchedTimes, fetchedDescriptions);
    // Both columns must match for Same; a difference in any line, newest or older, falls through
    // to the checks below.
    if (text::TextOf(storedTimes) == text::TextOf(fetchedTimes) &&
        text::TextOf(storedDescriptions) == text::TextOf(fetchedDescriptions)) {
        result.verdict = TraceVerdict::Same;
        return result;
    }
    // A fetched trace with no newest line is Stale rather than Changed, so an empty answer never
    // replaces the stored trace.
    if (!result.newest) {
        result.verdict = TraceVerdict::Stale;
        return result;
    }
    // Equal newest time and text with other lines differing gives Rewritten; a stored trace with
    // no newest line skips this and the date check and ends as Changed.
    const auto stored = NewestLineOf(storedTimes, storedDescriptions);
    if (stored && stored->time == result.newest->time &&
        stored->description == result.newest->description) {
        result.verdict = TraceVerdict::Rewritten;
        return result;
    }
    if (stored) {
        const auto storedTime = ParseLineTime(stored->time);
        const auto fetchedTime = ParseLineTime(result.newest->time);
        // Applies only when both times parse: a stored newest line at 10:00 and a fetched one at
        // 09:30 gives Stale, while an unreadable time on either side falls through to Changed.
        if (storedTime && fetchedTime && *fetchedTime < *storedTime) {
            result.verdict = TraceVerdict::Stale;
            return result;
        }
    }
    result.verdict = TraceVerdict::Changed;
    // Judged on the whole description columns and set only on the Changed path, so it is false for
    // every other verdict.
    result.justSigned =
        !history::IsSigned(storedDescriptions) && history::IsSigned(fetchedDescriptions);
    return result;
}

ChangeNotice ChangeNoticeOf(const ParcelRecord& stored, const TraceComparison& comparison) {
    ChangeNotice notice;
    notice.parcel = KeyOf(stored);
    notice.justSigned = comparison.justSigned;
    notice.summary = stored.company + " " + notice.parcel.number;
    // The remark joins the summary only when its label differs from the default one.
    if (history::RemarkLabelOf(stored.remark) != history::kDefaultRemark) {
        notice.summary += " " + stored.remark;
    }
    if (comparison.justSigned) {
        // The signed text comes first, followed by a newline, and the newest line is then appended
        // after it.
        notice.body = Text(kJustSignedText) + "\n";
    }
    if (comparison.newest) {
        const history::TraceRow& line = *comparison.newest;
        // When the line has no time, only its text is used, so the body never starts with a space.
        notice.body += line.time.empty() ? line.description : line.time + " " + line.description;
    }
    return notice;
}

RefreshDecision DecideRefresh(const ParcelRecord& stored, const tracking::QueryReply& reply) {
    RefreshDecision decision;
    // A reply that is not a trace, or has no lines, keeps the defaults: outcome Failed, verdict
    // Stale, no write and no notice, plus the reply's error text.
    if (reply.kind != tracking::QueryReply::Kind::Trace || reply.lines.empty()) {
        decision.failure = reply.errorText;
        return decision;
    }
    // The payload takes the record's own number and company, and its fetched times and texts are
    // what gets compared and written.
    decision.payload = tracking::HistoryPayloadOf(stored.number, stored.company, reply.lines);
    const TraceComparison comparison = CompareTraces(
        stored.times, stored.descriptions, decision.payload.times, decision.payload.texts);
    decision.verdict = comparison.verdict;
    decision.outcome = comparison.verdict == TraceVerdict::Changed ? RefreshOutcome::Changed
                                                                   : RefreshOutcome::Unchanged;
    // Rewritten is written without a notice; Same and Stale are neither written nor told.
    decision.write = comparison.verdict == TraceVerdict::Changed ||
                     comparison.verdict == TraceVerdict::Rewritten;
    if (comparison.verdict == TraceVerdict::Changed) {
        decision.notice = ChangeNoticeOf(stored, comparison);
    }
    return decision;
}

}  // namespace tamsel::watch
