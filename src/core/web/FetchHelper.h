#pragma once
// A request made by the fetch helper, a small program of ours that runs one request on the
// request engine and ends. The process that asks for it never loads libcurl and the thirty-odd
// libraries it brings (TLS, LDAP, SSH...) for that request: the program fetches its start-up
// configuration so, and keeps 5-6 MiB less for as long as it makes no request of its own.
//
// The helper gets the request record and the store's cookies on its standard input, and gives
// the rewritten record and its store's cookies after the request on its standard output. Both
// are a list of netstrings ("<length>:<bytes>,"):
//
//   request  the seven slots of the record, the number of cookie lines, the lines
//   reply    the seven slots, the failure's kind (0 none, 1 too large, 2 incomplete, 3 other)
//            and words, the number of cookie lines, the lines
//
// The cookies the request's replies set or deleted go to the asking store as changes
// (CookieChanges), so that cookies another request stored meanwhile stay.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/web/HttpExchange.h"

namespace tamsel::web {

namespace detail {

class CookieStore;

// The most either side reads: the largest body and header text a reply may carry, with room for
// the rest.
inline constexpr std::size_t kMaxFetchWireBytes = 2 * kMaxReplyBytes + (std::size_t(1) << 20);

// The request record and cookie lines on the helper's input, and the same read back; false for
// a text that is not one, or is cut off.
std::string EncodeFetchRequest(const HttpExchange& exchange,
                               const std::vector<std::string>& cookies);
bool DecodeFetchRequest(std::string_view wire, HttpExchange& exchange,
                        std::vector<std::string>& cookies);
// The rewritten record and cookie lines on the helper's output, and the same read back.
std::string EncodeFetchReply(const HttpExchange& exchange, const std::vector<std::string>& cookies);
bool DecodeFetchReply(std::string_view wire, HttpExchange& exchange,
                      std::vector<std::string>& cookies);

// PerformRequest on `store` with the request run by the helper program `helper`. The helper
// is killed when `abort` becomes true or the store is closed; a helper that cannot be started,
// is killed, or ends without a whole reply leaves the record as a request that could not be
// made (no body, redirect slot emptied) with a failure that says so.
void PerformRequestInHelper(HttpExchange& exchange, CookieStore& store,
                            const std::atomic<bool>* abort, const std::filesystem::path& helper);

}  // namespace detail

// The helper's whole work: reads a request from `input` to its end, makes it on a cookie store
// of its own holding the request's cookies, and writes the reply to `output`. 0 when the reply
// was written, 2 for a request it cannot read, 1 when the reply could not be written.
int ServeFetchRequest(int input, int output);

}  // namespace tamsel::web
