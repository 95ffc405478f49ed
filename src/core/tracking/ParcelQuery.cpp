/*
 * Runs one tracking query from start to finish. It derives the target and URL, fetches with the
 * caller's loop, cookies and time-out, and reads the reply; only for a trace does it build the
 * history payload.
 */
#include "core/tracking/ParcelQuery.h"

#include "core/web/TimedFetch.h"

namespace tamsel::tracking {

ParcelQuery QueryParcel(std::string_view queryBase, std::string_view companyBoxText,
                        std::string_view typedNumber, const QueryContext& context) {
    ParcelQuery query;
    query.target = QueryTargetOf(companyBoxText, typedNumber);
    query.url = BuildQueryUrl(queryBase, query.target.code, query.target.number, context.digits);
    web::FetchOptions options;
    options.conversion = web::Conversion::Utf8ToGbk;
    options.timeoutSeconds = context.timeoutSeconds;
    options.failure = &query.failure;
    query.reply = text::TextOf(web::TimedFetch(query.url, options, context.cookies, context.loop));
    // Past this point nothing of the caller's is touched.
    query.timedOut = !query.failure.failed() && query.reply == web::TimeoutMessage;
    query.read = ReadQueryReply(query.reply, query.failure);
    if (query.read.kind == QueryReply::Kind::Trace) {
        // The payload keeps the number as typed, not the trimmed one the URL carries.
        query.payload = HistoryPayloadOf(typedNumber, query.target.company, query.read.lines);
    }
    return query;
}

}  // namespace tamsel::tracking
