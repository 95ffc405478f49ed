#pragma once
// The remote configuration: the text the vendor's web server answers at "/Var.asp", fetched
// once at start-up. It holds exactly two items joined by kItemSeparator:
//
//   item 1  the latest released version, in the form that follows the "V" of the main
//           window's title ("1.2")
//   item 2  the query base: the address to which the tracking query appends the company code
//           and its parameters directly
//
// The body is taken as GBK text without any conversion, up to its first zero byte. There is
// no separator after item 2; line breaks and spaces stay part of the items. Any other number
// of items (a failed fetch gives none that count) makes the program refuse to run.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/platform/EventLoop.h"
#include "core/platform/MessageBoxes.h"
#include "core/text/GbkText.h"
#include "core/web/CookieJar.h"
#include "core/web/TimedFetch.h"

namespace tamsel::settings {

// "→※←KO"
inline constexpr std::string_view kItemSeparator = "\xA1\xFA\xA1\xF9\xA1\xFBKO";
inline constexpr std::string_view kRemoteConfigPath = "/Var.asp";
// A server that accepts and never answers must not hold the start for ever.
inline constexpr int kRemoteConfigBoundSeconds = 15;
// "由于网络太卡导致数据加载不全,请重新打开软件重试！"
inline constexpr std::string_view kNetworkFailureText =
    "\xD3\xC9\xD3\xDA\xCD\xF8\xC2\xE7\xCC\xAB\xBF\xA8\xB5\xBC\xD6\xC2\xCA\xFD\xBE\xDD\xBC\xD3"
    "\xD4\xD8\xB2\xBB\xC8\xAB,\xC7\xEB\xD6\xD8\xD0\xC2\xB4\xF2\xBF\xAA\xC8\xED\xBC\xFE\xD6\xD8"
    "\xCA\xD4\xA3\xA1";

using RemoteConfig = std::vector<text::Text>;

// The items of a reply body: its text up to the first zero byte, split at every separator
// (text::Split: an empty body gives no items, a separator at the very end no empty item).
RemoteConfig SplitRemoteConfig(std::string_view body);

// Exactly two items: the program may run.
inline bool IsUsable(const RemoteConfig& config) {
    return config.size() == 2;
}

// "<vendorBase>/Var.asp".
text::Text RemoteConfigUrl(std::string_view vendorBase);

// A plain GET: "Accept: */*", no Referer, asked fresh past any cache, bounded in time. The
// status code is not looked at; the reply bytes are kept as they came.
web::FetchOptions RemoteConfigFetchOptions(int boundSeconds = kRemoteConfigBoundSeconds);

// Fetches and splits the remote configuration of `vendorBase` on the calling thread, whose
// events run through `loop` meanwhile. An unreachable server gives no items, one that does
// not answer within the bound the time-out text (one item): both unusable. `failure`, when
// given, says why no reply came.
RemoteConfig FetchRemoteConfig(std::string_view vendorBase, web::CookieJar& cookies,
                               platform::EventLoop& loop,
                               int boundSeconds = kRemoteConfigBoundSeconds,
                               web::FetchFailure* failure = nullptr);

// FetchRemoteConfig in two steps: the constructor starts the fetch, Finish() waits for it as
// FetchRemoteConfig does (the bound runs from the start) and splits the reply. The caller does
// other work in between, such as building the window that shows only with a usable reply.
// With a fetch helper (web/FetchHelper.h) the request is made by it, not in this process.
class RemoteConfigFetch {
  public:
    RemoteConfigFetch(std::string_view vendorBase, web::CookieJar& cookies,
                      const std::filesystem::path& helper = {},
                      int boundSeconds = kRemoteConfigBoundSeconds,
                      web::FetchFailure* failure = nullptr);
    RemoteConfig Finish(platform::EventLoop& loop);

  private:
    text::Text url_;
    web::PendingFetch pending_;
};

// The message shown before the program ends for want of a usable configuration: OK only,
// the default title.
platform::Message NetworkFailureMessage();

}  // namespace tamsel::settings
