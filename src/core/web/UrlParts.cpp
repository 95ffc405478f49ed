/*
 * Takes an address apart into host, path, port and scheme, and escapes a path for the request
 * line, using plain text searches instead of a full URL parser. The text helpers' Find gives
 * 1-based positions or −1, which is why slices subtract one.
 */
#include "core/web/UrlParts.h"

#include <climits>

namespace tamsel::web {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           text::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Leading decimal digits as a number; saturates instead of overflowing.
int LeadingNumber(std::string_view digits) {
    // Stops at the first non-digit, so empty or non-numeric text gives 0; "8080/x" gives 8080.
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return int(value);
}

// Bytes that cannot stand in a request line as they are.
bool NeedsEscape(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7F) {
        return true;
    }
    // Bytes from 0x80 up are not escaped; only control bytes, space, DEL and a '%' not followed by
    // two hex digits are, so "%41" stays while "%zz" becomes "%25zz".
    return c == '%' && !(i + 2 < text.size() && text::HexDigitValue(text[i + 1]) >= 0 &&
                         text::HexDigitValue(text[i + 2]) >= 0);
}

}  // namespace

text::Text HostOf(std::string_view url) {
    text::Text host = text::ReplaceAll(text::ReplaceAll(url, kHttps, ""), kHttp, "");
    if (const int slash = text::Find(host, "/"); slash != -1) {
        host.resize(std::size_t(slash - 1));
    }
    if (const int colon = text::Find(host, ":"); colon != -1) {
        host.resize(std::size_t(colon - 1));
    }
    return text::ToLowerAscii(host);
}

text::Text PathOf(std::string_view url) {
    const int hostPos = text::Find(url, HostOf(url), 1, true);
    const int slash = text::Find(url, "/", hostPos == -1 ? 1 : hostPos);
    if (slash == -1) {
        return "/";
    }
    return text::Text(url.substr(std::size_t(slash - 1)));
}

int PortOf(std::string_view url) {
    std::string_view rest = url;
    int defaultPort = 80;
    if (StartsWithIgnoreCase(url, kHttps)) {
        rest = url.substr(kHttps.size());
        defaultPort = 443;
    } else if (StartsWithIgnoreCase(url, kHttp)) {
        rest = url.substr(kHttp.size());
    }
    if (const int slash = text::Find(rest, "/"); slash != -1) {
        rest = rest.substr(0, std::size_t(slash - 1));
    }
    const int colon = text::Find(rest, ":");
    if (colon == -1) {
        return defaultPort;
    }
    // colon is 1-based, so the slice starts just after it: "a.com:8080" has the colon at 6 and
    // gives 8080; "a.com:" gives 0.
    return LeadingNumber(rest.substr(std::size_t(colon)));
}

text::Text RequestTargetOf(std::string_view pathAndQuery) {
    text::Text target;
    target.reserve(pathAndQuery.size());
    for (std::size_t i = 0; i < pathAndQuery.size(); ++i) {
        if (NeedsEscape(pathAndQuery, i)) {
            target += '%';
            text::AppendHexByte(target, static_cast<unsigned char>(pathAndQuery[i]), true);
        } else {
            target += pathAndQuery[i];
        }
    }
    return target;
}

bool IsSecureUrl(std::string_view url) {
    return StartsWithIgnoreCase(url, kHttps);
}

}  // namespace tamsel::web
