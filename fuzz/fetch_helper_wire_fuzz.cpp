// Any bytes as what the fetch helper and the program say to each other: a text read as a
// request or a reply reads the same again once written out, and never past its end. The same
// bytes as cookie-file lines: a store that takes them holds no cookie twice and nothing
// expired, and the changes between any two such stores bring the one to the other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/CookieLines.h"
#include "core/web/FetchHelper.h"

using namespace tamsel::web;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool SameSlots(const HttpExchange& a, const HttpExchange& b) {
    return a.urlThenBody == b.urlThenBody && a.methodThenCookies == b.methodThenCookies &&
           a.proxy == b.proxy && a.extraHeaders == b.extraHeaders &&
           a.requestBody == b.requestBody && a.cookiesThenHeaders == b.cookiesThenHeaders &&
           a.followRedirects == b.followRedirects;
}

void CheckWire(std::string_view bytes) {
    HttpExchange request;
    std::vector<std::string> cookies;
    if (detail::DecodeFetchRequest(bytes, request, cookies)) {
        HttpExchange again;
        std::vector<std::string> cookiesAgain;
        Require(detail::DecodeFetchRequest(detail::EncodeFetchRequest(request, cookies), again,
                                           cookiesAgain));
        Require(SameSlots(request, again) && cookies == cookiesAgain);
    }
    HttpExchange reply;
    if (detail::DecodeFetchReply(bytes, reply, cookies)) {
        HttpExchange again;
        std::vector<std::string> cookiesAgain;
        Require(detail::DecodeFetchReply(detail::EncodeFetchReply(reply, cookies), again,
                                         cookiesAgain));
        Require(SameSlots(reply, again) && cookies == cookiesAgain &&
                reply.failure.kind == again.failure.kind &&
                reply.failure.detail == again.failure.detail);
    }
}

std::vector<std::string> LinesOf(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', from), bytes.size());
        lines.emplace_back(bytes.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

bool Distinct(const std::vector<std::string>& held) {
    for (std::size_t i = 0; i < held.size(); ++i) {
        for (std::size_t j = i + 1; j < held.size(); ++j) {
            if (detail::SameCookie(held[i], held[j])) {
                return false;
            }
        }
    }
    return true;
}

void CheckCookies(std::string_view bytes) {
    constexpr long long kNow = 2'000'000'000;
    const std::size_t half = bytes.find('\f');
    std::vector<std::string> before;
    detail::TakeCookieLines(before, LinesOf(bytes.substr(0, half)), kNow);
    std::vector<std::string> after;
    if (half != std::string_view::npos) {
        detail::TakeCookieLines(after, LinesOf(bytes.substr(half + 1)), kNow);
    }
    Require(Distinct(before) && Distinct(after));
    for (const std::string& line : before) {
        Require(!detail::IsExpiredLine(line, kNow));
    }
    std::vector<std::string> brought = before;
    detail::TakeCookieLines(brought, detail::CookieChanges(before, after), kNow);
    std::sort(brought.begin(), brought.end());
    std::sort(after.begin(), after.end());
    Require(brought == after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckWire(bytes);
    CheckCookies(bytes);
    return 0;
}
