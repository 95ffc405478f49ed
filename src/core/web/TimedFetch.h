#pragma once
// The one way the system fetches a web page: the request engine on a worker thread of its own,
// waited for with a time-out measured from the start while the caller's events keep running.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/platform/EventLoop.h"
#include "core/text/GbkText.h"
#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"

namespace tamsel::web {

// "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"
inline constexpr std::string_view TimeoutMessage =
    "\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xAC\xD6\xB8\xB6\xA8\xCD\xF8\xD5\xBE\xB2\xBB\xC4\xDC"
    "\xB7\xC3\xCE\xCA\xA3\xAC\xBB\xF2\xD5\xDF\xC4\xE3\xB5\xC4\xCD\xF8\xC2\xE7\xB3\xF6\xCF\xD6"
    "\xCE\xCA\xCC\xE2\xA3\xAC\xC4\xE3\xBF\xC9\xD2\xD4\xB0\xD1\xB2\xCE\xCA\xFD\xD6\xD0\xB5\xC4"
    "\xA3\xA2\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xA2\xB5\xC4\xD6\xB5\xC9\xE8\xD6\xC3\xB3\xA4"
    "\xD2\xBB\xD0\xA9\xA1\xA3";

enum class Method { Get, Post };

// How the reply body is turned into a text.
enum class Conversion {
    None,              // returned as received
    Utf8ToGbk,         // text::Utf8ToGbk
    Big5ToSimplified,  // text::Big5ToSimplified
};

struct FetchOptions {
    Method method = Method::Get;
    text::Text proxy;           // HTTP proxy for plain-HTTP requests; empty: direct
    text::Text extraHeaders;    // lines ending in CR LF; see CompleteRequestHeaders
    text::ByteSet requestBody;  // form data for a POST
    text::Text cookies;         // cookie text to send; empty: the shared store's cookies
    int timeoutSeconds = 60;    // "超时返回"
    Conversion conversion = Conversion::None;
    bool followRedirects = true;  // plain HTTP only; https always follows
    // When set, the request is made by this fetch helper program (FetchHelper.h) instead of in
    // this process.
    std::filesystem::path helper;
    // Written only when set, and not at a time-out.
    text::Text* responseHeaders = nullptr;  // the raw response header text
    text::Text* receivedCookies = nullptr;  // the cookie text collected from the reply
    // Written whenever set: why nothing was fetched (no connection, a malformed address, a
    // reply too large or cut off...); no failure when a reply came, at a time-out and for a
    // blank address.
    FetchFailure* failure = nullptr;
};

// The address as it is fetched: "http://" put in front unless it starts with "http://" or
// "https://" in exactly that case.
text::Text WithHttpScheme(std::string_view url);

// Fetches `url` and returns the reply body (converted as asked), empty bytes when nothing was
// fetched, or TimeoutMessage when the worker did not end within the time-out (a time-out of 0
// always gives it). A blank address returns empty bytes and starts nothing; otherwise `url` is
// rewritten with WithHttpScheme.
//
// While it waits, the calling thread runs its pending events through `loop`, so a handler may
// start another fetch meanwhile. At a time-out the worker is told to abort and ends by itself
// soon after; it owns everything it uses (its record and the cookie store), so nothing of the
// caller's is touched once this returns.
text::ByteSet TimedFetch(text::Text& url, const FetchOptions& options, CookieJar& cookies,
                         platform::EventLoop& loop);

namespace detail {
struct FetchState;
}

// TimedFetch in two steps, for a caller with other work to do while the reply is on its way:
// the constructor starts the worker (the time-out runs from here), Wait() waits as TimedFetch
// does and returns what it returns. Wait() is called at most once, on one thread; a fetch
// never waited for is left to end by itself, as after a time-out.
class PendingFetch {
  public:
    // `url` is rewritten with WithHttpScheme, as by TimedFetch. `options` is kept until Wait().
    PendingFetch(text::Text& url, const FetchOptions& options, CookieJar& cookies);
    ~PendingFetch();
    PendingFetch(PendingFetch&&) noexcept;
    PendingFetch& operator=(PendingFetch&&) noexcept;

    text::ByteSet Wait(platform::EventLoop& loop);

  private:
    FetchOptions options_;
    std::shared_ptr<detail::FetchState> state_;  // none when nothing was started
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tamsel::web
