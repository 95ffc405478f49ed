#include "core/watch/ParcelRefresh.h"

#include "core/tracking/Catalogue.h"
#include "core/web/TimedFetch.h"

namespace tamsel::watch {

tracking::QueryTarget RefreshTargetOf(const ParcelKey& parcel) {
    tracking::QueryTarget target;
    target.code = text::Trim(tracking::ServiceCodeOf(parcel.company));
    target.company = parcel.company;
    target.number = text::Trim(parcel.number);
    return target;
}

tracking::QueryReply FetchParcelTrace(std::string_view queryBase, const ParcelKey& parcel,
                                      tracking::RandomDigitSource& digits, web::CookieJar& cookies,
                                      platform::EventLoop& loop, int timeoutSeconds) {
    const tracking::QueryTarget target = RefreshTargetOf(parcel);
    text::Text url = tracking::BuildQueryUrl(queryBase, target.code, target.number, digits);
    web::FetchFailure failure;
    web::FetchOptions options;
    options.conversion = web::Conversion::Utf8ToGbk;
    options.timeoutSeconds = timeoutSeconds;
    options.failure = &failure;
    const text::Text reply = text::TextOf(web::TimedFetch(url, options, cookies, loop));
    return tracking::ReadQueryReply(reply, failure);
}

}  // namespace tamsel::watch
