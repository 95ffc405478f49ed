#include "core/settings/RemoteConfig.h"

#include "core/web/HttpExchange.h"

namespace tamsel::settings {

RemoteConfig SplitRemoteConfig(std::string_view body) {
    return text::Split(text::TextOf(body), kItemSeparator);
}

text::Text RemoteConfigUrl(std::string_view vendorBase) {
    text::Text url(vendorBase);
    url.append(kRemoteConfigPath);
    return url;
}

web::FetchOptions RemoteConfigFetchOptions(int boundSeconds) {
    web::FetchOptions options;
    options.method = web::Method::Get;
    // The Accept line replaces the engine's long default; the two cache lines ask every cache
    // on the way for a fresh copy.
    options.extraHeaders = text::Text(web::kNoRefererMarker) +
                           "Accept: */*\r\n"
                           "Cache-Control: no-cache\r\n"
                           "Pragma: no-cache\r\n";
    options.timeoutSeconds = boundSeconds;
    options.conversion = web::Conversion::None;
    return options;
}

RemoteConfig FetchRemoteConfig(std::string_view vendorBase, web::CookieJar& cookies,
                               platform::EventLoop& loop, int boundSeconds,
                               web::FetchFailure* failure) {
    text::Text url = RemoteConfigUrl(vendorBase);
    web::FetchOptions options = RemoteConfigFetchOptions(boundSeconds);
    options.failure = failure;
    const text::ByteSet body = web::TimedFetch(url, options, cookies, loop);
    return SplitRemoteConfig(body);
}

platform::Message NetworkFailureMessage() {
    platform::Message message;
    message.text = kNetworkFailureText;
    message.buttons = platform::MessageButtons::Ok;
    message.icon = platform::MessageIcon::None;
    return message;
}

}  // namespace tamsel::settings
