#pragma once
// The request of a refresh: a query by hand's own steps (tracking::QueryParcel, ParcelQuery.h)
// for a parcel of the history, its stored company in the company box's place. What the answer
// means for the record is DecideRefresh's (TraceChange.h).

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

// Fetches the parcel's trace from the query base (item 2 of the remote configuration) through
// tracking::QueryParcel: the query's address, time-out, UTF-8 to GBK conversion and reading of
// the reply, with the program's cookies, letting `loop`'s events run while it waits.
tracking::QueryReply FetchParcelTrace(std::string_view queryBase, const ParcelKey& parcel,
                                      tracking::RandomDigitSource& digits, web::CookieJar& cookies,
                                      platform::EventLoop& loop, int timeoutSeconds = 60);

}  // namespace tamsel::watch
