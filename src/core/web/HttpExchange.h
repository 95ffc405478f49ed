#pragma once
// The record between a fetch and its worker, and the fixed texts of the request engine.

#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::web {

// Why a request gave no reply.
enum class FailureKind {
    None,        // a reply came
    TooLarge,    // the reply was over kMaxReplyBytes and was abandoned
    Incomplete,  // the connection ended before the whole reply had come
    Other,       // no connection, a malformed address, an unsupported method...
};

struct FetchFailure {
    FailureKind kind = FailureKind::None;
    text::Text detail;  // libcurl's words (or ours), empty when a reply came
    bool failed() const { return kind != FailureKind::None; }
};

// Seven byte strings (slots 0 to 6). The fetch fills them, the worker's PerformRequest reads
// them once at its start and rewrites them once at its end; some slots change meaning then.
// A text goes in as its bytes without terminator; reading a slot as text stops at its first
// zero byte (text::TextOf).
struct HttpExchange {
    // 0: in the address; out the reply body, empty on failure
    text::ByteSet urlThenBody;
    // 1: in "GET" or "POST"; out the collected cookie text
    text::ByteSet methodThenCookies;
    // 2: proxy address, empty for a direct connection
    text::ByteSet proxy;
    // 3: request header lines, each ending in CR LF
    text::ByteSet extraHeaders;
    // 4: form data for a POST
    text::ByteSet requestBody;
    // 5: in the cookie text to send; out the raw response header text
    text::ByteSet cookiesThenHeaders;
    // 6: kTrue when redirects may be followed, kFalse when not; emptied when no request could
    // be made at all
    text::ByteSet followRedirects;
    // Not a slot: out why the request gave no reply; no failure when it did.
    FetchFailure failure;
};

inline constexpr std::string_view kTrue = "\xD5\xE6";   // 真
inline constexpr std::string_view kFalse = "\xBC\xD9";  // 假

inline constexpr std::string_view DefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";
inline constexpr std::string_view kDefaultAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
inline constexpr std::string_view kDefaultLanguageLine = "Accept-Language: zh-cn\r\n";
inline constexpr std::string_view kFormContentTypeLine =
    "Content-Type: application/x-www-form-urlencoded\r\n";
// Put into the extra headers, it asks for no Referer line; it is never sent itself.
inline constexpr std::string_view kNoRefererMarker = "RefererNo";

// A reply body larger than this is abandoned as a failed read, so that a hostile server
// cannot exhaust memory; response header text is held to the same limit.
inline constexpr std::size_t kMaxReplyBytes = std::size_t(64) << 20;

}  // namespace tamsel::web
