#pragma once
// The request of a refresh: the same request, and the same reading of its reply, as a query
// by hand (QueryRequest.h, QueryReply.h), for a parcel of the history. What the answer means
// for the record is DecideRefresh's (TraceChange.h).

#include <string_view>

#include "core/platform/EventLoop.h"
#include "core/tracking/QueryReply.h"
#include "core/tracking/QueryRequest.h"
#include "core/watch/ParcelRecord.h"
#include "core/web/CookieJar.h"

namespace tamsel::watch {

// What the request carries for a parcel: the service code of its stored company (the name,
// half- or full-width, gives the same code) and its trimmed number.
tracking::QueryTarget RefreshTargetOf(const ParcelKey& parcel);

// Fetches the parcel's trace from the query base (item 2 of the remote configuration) with
// the query's time-out, its UTF-8 to GBK conversion and the program's cookies, letting
// `loop`'s events run while it waits, and reads the reply as the query does.
tracking::QueryReply FetchParcelTrace(std::string_view queryBase, const ParcelKey& parcel,
                                      tracking::RandomDigitSource& digits, web::CookieJar& cookies,
                                      platform::EventLoop& loop, int timeoutSeconds = 60);

}  // namespace tamsel::watch
