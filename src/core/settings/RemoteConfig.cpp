/*
 * Builds the start-up fetch of the remote configuration and splits its reply into items.
 * RemoteConfigUrl and RemoteConfigFetchOptions make the request, and ForThisFetch adds the
 * per-fetch failure slot and helper. RemoteConfigFetch starts the fetch at construction and waits
 * for it in Finish, while FetchRemoteConfig does both at once.
 */
#include "core/settings/RemoteConfig.h"

#include "core/web/HttpExchange.h"

namespace tamsel::settings {

RemoteConfig SplitRemoteConfig(std::string_view body) {
    return text::Split(text::TextOf(body), kItemSeparator);
}

text::Text RemoteConfigUrl(std::string_view vendorBase) {
    // The path is appended to the base as it stands, with no separator added.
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
    // With no conversion, the GBK bytes reach SplitRemoteConfig exactly as the server sent them.
    options.conversion = web::Conversion::None;
    return options;
}

namespace {

// The options of one fetch: where its failure goes, and who makes it.
web::FetchOptions ForThisFetch(web::FetchOptions options, web::FetchFailure* failure,
                               const std::filesystem::path& helper) {
    // The options come by value, so each fetch gets its own copy with its own failure slot and
    // helper.
    options.failure = failure;
    options.helper = helper;
    return options;
}

}  // namespace

RemoteConfigFetch::RemoteConfigFetch(std::string_view vendorBase, web::CookieJar& cookies,
                                     const std::filesystem::path& helper, int boundSeconds,
                                     web::FetchFailure* failure)
    : url_(RemoteConfigUrl(vendorBase)),
      pending_(url_, ForThisFetch(RemoteConfigFetchOptions(boundSeconds), failure, helper),
               cookies) {}

RemoteConfig RemoteConfigFetch::Finish(platform::EventLoop& loop) {
    // Waits until the fetch ends or its bound, counted from construction, runs out, while loop
    // keeps the thread's events running.
    return SplitRemoteConfig(pending_.Wait(loop));
}

RemoteConfig FetchRemoteConfig(std::string_view vendorBase, web::CookieJar& cookies,
                               platform::EventLoop& loop, int boundSeconds,
                               web::FetchFailure* failure) {
    // An empty helper path names no fetch helper.
    return RemoteConfigFetch(vendorBase, cookies, {}, boundSeconds, failure).Finish(loop);
}

platform::Message NetworkFailureMessage() {
    platform::Message message;
    // No title is set, so the message shows with the default title.
    message.text = kNetworkFailureText;
    message.buttons = platform::MessageButtons::Ok;
    message.icon = platform::MessageIcon::None;
    return message;
}

}  // namespace tamsel::settings
