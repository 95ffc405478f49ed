/*
 * Turns a tracking reply into what is shown and stored. ReadQueryReply sorts a reply into an error
 * text, nothing, or trace lines. ExtractTraceLines matches the line pattern and decodes each
 * line's texts, and HistoryPayloadOf joins the lines for the history.
 */
#include "core/tracking/QueryReply.h"

#include "core/tracking/JsonEscapes.h"
#include "core/util/RegexMatcher.h"

namespace tamsel::tracking {

text::Text ReplyErrorText(std::string_view reply) {
    // Quotes are removed first, so 'status' becomes a bare label. Then status and message are each
    // replaced at every occurrence.
    text::Text relabelled = text::ReplaceAll(reply, "'", "");
    relabelled = text::ReplaceAll(relabelled, "status", kErrorCodeLabel);
    return text::ReplaceAll(relabelled, "message", kExplanationLabel);
}

text::Text LimitErrorText(std::string_view text) {
    // A text of exactly 2000 bytes stays whole. One of 2001 is cut to at most 2000 bytes and gets
    // the ellipsis.
    if (text.size() <= kErrorTextLimit) {
        return text::Text(text);
    }
    text::Text limited(text::WholeCharPrefix(text, kErrorTextLimit));
    limited += kEllipsis;
    return limited;
}

text::Text UnreachableServiceText(std::string_view reason) {
    text::Text message(kUnreachablePrefix);
    message += reason;
    return message;
}

text::Text FetchFailureText(const web::FetchFailure& failure) {
    switch (failure.kind) {
        case web::FailureKind::TooLarge:
            return text::Text(kReplyTooLargeText);
        case web::FailureKind::Incomplete:
            return text::Text(kReplyIncompleteText);
        case web::FailureKind::None:
        case web::FailureKind::Other:
            break;
    }
    return UnreachableServiceText(failure.detail);
}

std::vector<TraceLine> ExtractTraceLines(std::string_view reply) {
    util::RegexMatcher matcher;
    std::vector<TraceLine> lines;
    if (!matcher.MatchAll(kTraceLinePattern, reply)) {
        return lines;
    }
    const int count = matcher.MatchCount();
    lines.reserve(std::size_t(count));
    // Matches count from 1. Group 1 is the time value, so the texts are groups 2 and 3.
    for (int i = 1; i <= count; ++i) {
        lines.push_back({
            .context = DecodeJsonEscapes(matcher.GroupText(i, 2)),
            .ftime = DecodeJsonEscapes(matcher.GroupText(i, 3)),
        });
    }
    return lines;
}

QueryReply ReadQueryReply(std::string_view reply, const web::FetchFailure& fetchFailure) {
    QueryReply result;
    if (!text::Contains(reply, "context")) {
        result.kind = QueryReply::Kind::Error;
        // A reply without "context" is shown as its own relabelled text if it is not empty, or if
        // it is empty but no failure was recorded. Only an empty reply from a failed fetch takes
        // the failure's words.
        result.errorText = reply.empty() && fetchFailure.failed()
                               ? FetchFailureText(fetchFailure)
                               : LimitErrorText(ReplyErrorText(reply));
        return result;
    }
    result.lines = ExtractTraceLines(reply);
    // A reply that holds "context" but has no line the pattern matches, for instance one with
    // blanks between tokens, gives NoTrace.
    result.kind = result.lines.empty() ? QueryReply::Kind::NoTrace : QueryReply::Kind::Trace;
    return result;
}

HistoryPayload HistoryPayloadOf(std::string_view typedNumber, std::string_view company,
                                const std::vector<TraceLine>& lines) {
    HistoryPayload payload;
    payload.number = typedNumber;
    payload.company = company;
    for (const TraceLine& line : lines) {
        payload.times += line.ftime;
        payload.times += text::kCrLf;
        payload.texts += line.context;
        payload.texts += text::kCrLf;
    }
    return payload;
}

}  // namespace tamsel::tracking
