#pragma once
// The request header block the engine sends, and the cookie text it collects from a reply.
// Pure text functions, kept apart from the transfer so that tests can check them byte by byte.

#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::web {

// The caller's extra header lines completed with the defaults, in this order:
//   the extra lines as given (minus the first "RefererNo", when present)
//   "Accept: image/gif, ... */*"           unless "Accept" occurs anywhere in them
//   "Referer: <url>"                        unless "RefererNo" or "Referer" occurs in them
//   "Accept-Language: zh-cn"                unless "Accept-Language" occurs in them
// and, for a POST with a non-empty body:
//   "Content-Type: application/x-www-form-urlencoded"   unless "Content-Type" occurs
//   "Content-Length: <body bytes>"                      unless "Content-Length" occurs
// and, for a GET or POST with a cookie text:
//   "Cookie: <cookies>" and an empty line.
// Each line ends in CR LF. The probes ignore ASCII case and match anywhere in the text (a
// caller's "Accept-Language" line therefore also suppresses the Accept line).
text::Text CompleteRequestHeaders(std::string_view url, std::string_view method,
                                  std::string_view extraHeaders, std::string_view body,
                                  std::string_view cookies);

// The agent the engine names in its User-Agent line: the text between the first "User-Agent:"
// found anywhere in the extra headers (any case, so "X-User-Agent: foo" counts too) and the CR
// LF after it, blanks trimmed; DefaultUserAgent when there is none. The caller's line stays in
// the block as well; the engine leaves its own User-Agent line out when the block holds a line
// of that name, so that there is never a second one.
text::Text AgentOf(std::string_view extraHeaders);

// The extra header lines without the Content-Type and Content-Length lines (any case), for a
// request that no longer carries the body they describe (a POST redirected to a GET).
text::Text WithoutBodyHeaders(std::string_view extraHeaders);

// The cookie text of a raw response header text: for each line holding "Set-Cookie: " (any
// case), its first 12 bytes dropped, its text before the first ";" and a ";" appended. The
// lines "Set-Cookie: sid=42; path=/" and "Set-Cookie: lang=cn" give "sid=42;;".
text::Text CollectCookies(std::string_view responseHeaders);

}  // namespace tamsel::web
