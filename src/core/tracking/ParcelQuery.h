#pragma once
// One tracking query, from the text of a company box and a typed number to the trace lines and
// what the history keeps of them. Every query takes these steps, whoever asks: the main
// window's query button, tamsel-query, a watch over parcels. The caller brings what belongs to
// it (its event loop, cookie jar, random digits and time-out) and shows or stores the result.
//
//   1. the target (QueryTargetOf): the service code and the company the history stores, from
//      the box text; the number, trimmed;
//   2. the address (BuildQueryUrl) on the query base, item 2 of the remote configuration;
//   3. the fetch (TimedFetch): GET, the reply turned from UTF-8 into GBK, waited for at most
//      the time-out while the caller's events run;
//   4. the reply read (ReadQueryReply): an error text, nothing to show, or the trace lines;
//   5. for a trace, what the history keeps of it (HistoryPayloadOf).
// The input checks (QueryInputMessage) are the caller's, before it starts.

#include <string_view>

#include "core/platform/EventLoop.h"
#include "core/text/GbkText.h"
#include "core/tracking/QueryReply.h"
#include "core/tracking/QueryRequest.h"
#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"

namespace tamsel::tracking {

// What a query uses of its caller's. Nothing of it is touched once the fetch has returned, so
// a caller that may go away while the fetch waits (a window closed meanwhile) need only check
// for that after the call.
struct QueryContext {
    platform::EventLoop& loop;  // runs the calling thread's events while the fetch waits
    web::CookieJar& cookies;
    RandomDigitSource& digits;  // the two digit strings of the address
    int timeoutSeconds = 60;
};

struct ParcelQuery {
    QueryTarget target;
    text::Text url;             // the address as fetched
    text::Text reply;           // the reply as GBK text, TimeoutMessage after a time-out
    web::FetchFailure failure;  // why no reply came, when none did
    bool timedOut = false;      // no reply within the time-out
    QueryReply read;            // what the reply comes to
    HistoryPayload payload;     // for a trace: what the history keeps (the number as typed)

    // No reply came: no connection, a time-out, or a connection cut before the reply's end.
    // (A reply over the size limit did come, and is an error reply.)
    bool Unreached() const {
        return timedOut || failure.kind == web::FailureKind::Other ||
               failure.kind == web::FailureKind::Incomplete;
    }
};

ParcelQuery QueryParcel(std::string_view queryBase, std::string_view companyBoxText,
                        std::string_view typedNumber, const QueryContext& context);

}  // namespace tamsel::tracking
