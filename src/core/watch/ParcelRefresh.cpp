#include "core/watch/ParcelRefresh.h"

#include "core/tracking/ParcelQuery.h"

namespace tamsel::watch {

tracking::QueryTarget RefreshTargetOf(const ParcelKey& parcel) {
    // The stored company stands in the company box's place: the name, half- or full-width,
    // gives the box's code, and the number is trimmed as the box's is.
    tracking::QueryTarget target = tracking::QueryTargetOf(parcel.company, parcel.number);
    target.company = parcel.company;  // the record's own, as stored
    return target;
}

tracking::QueryReply FetchParcelTrace(std::string_view queryBase, const ParcelKey& parcel,
                                      tracking::RandomDigitSource& digits, web::CookieJar& cookies,
                                      platform::EventLoop& loop, int timeoutSeconds) {
    // The query's own steps (RefreshTargetOf's code and number, the address, the fetch and the
    // reading of the reply); what the answer means for the record is DecideRefresh's.
    return tracking::QueryParcel(queryBase, parcel.company, parcel.number,
                                 {loop, cookies, digits, timeoutSeconds})
        .read;
}

}  // namespace tamsel::watch
