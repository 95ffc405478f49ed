#pragma once
// The HTTP request engine: one HTTP or HTTPS request on libcurl, driven by an HttpExchange.
//
// What goes on the wire for a GET (a POST adds its body lines, see CompleteRequestHeaders):
//
//   GET <RequestTargetOf(PathOf(url))> HTTP/1.1
//   Host: <host>[:<port>]
//   User-Agent: <AgentOf(extra headers)>    (left out when the extra headers hold a
//                                            User-Agent line of their own, which then is it)
//   Cookie: <stored cookies>                (only without a cookie text, when the store has some)
//   <CompleteRequestHeaders(...)>           (the extra lines, Accept, Referer, Accept-Language,
//                                            Content-Type, Content-Length, Cookie)
//
// libcurl's own Accept, Expect, Content-Type and Content-Length lines are suppressed so that
// the block above is all there is. Two lines come from HTTP/1.1 itself: a POST without a body
// ends with "Content-Length: 0" (servers would otherwise wait for a body), and a request through
// a proxy carries what the proxy needs.
//
// - The address's scheme decides: https connects with TLS (certificates verified) to
//   PortOf(url), 443 by default; anything else is plain HTTP to PortOf(url).
// - Redirects (301, 302, 303, 307, 308 with a Location) are followed when slot 6 holds kTrue,
//   and always for https, up to 20 of them. Each is a request of its own with the same extra
//   headers and Referer: after 301, 302 and 303 a POST becomes a GET without body and without
//   body lines (the caller's Content-Type and Content-Length lines included); 307 and 308
//   repeat the POST with its body.
// - Cookies: a request without a cookie text sends and keeps the store's cookies; one with a
//   cookie text sends only that text, on every request of its redirects, and the cookies its
//   replies set still go to the store. A cookie set without a Path counts as set for "/".
// - The proxy (slot 2, "host:port") is used for plain-HTTP requests only; https goes direct.
//   Proxy settings of the environment are never used.
// - Slot 5 receives the raw header text of the final response, status line first, each line
//   ending in CR LF and the empty line last; slot 1 receives CollectCookies of it.
// - A failed transfer, a reply body over kMaxReplyBytes, a 21st redirect, or a method other
//   than GET and POST leaves an empty body; the header text is empty when no complete header
//   block arrived. The record's `failure` says why: TooLarge for a reply over kMaxReplyBytes
//   (announced or streamed), Incomplete for one whose connection ended or broke before its
//   announced length or last chunk, Other for the rest.

#include <atomic>

#include "core/web/CookieJar.h"
#include "core/web/HttpExchange.h"

namespace tamsel::web {

// Performs the request the record describes and rewrites the record with its results.
// `abort`, when given, ends the transfer as soon as it becomes true (within about a second).
void PerformRequest(HttpExchange& exchange, CookieJar& cookies,
                    const std::atomic<bool>* abort = nullptr);

namespace detail {
class CookieStore;
// The same, on the store itself: what a fetch worker calls.
void PerformRequest(HttpExchange& exchange, CookieStore& store, const std::atomic<bool>* abort);
}  // namespace detail

}  // namespace tamsel::web
