#pragma once
// Cookies that a reply sets without a Path attribute belong to the whole host ("/"), as every
// cookie of the engine is recorded for "http://" + host. libcurl's cookie engine instead keeps
// such a cookie below the path that set it (a cookie set by /a/b/c goes to /a/b/ only), and it
// has no option to change that. These text functions find such cookies among the cookie-file
// lines of a jar and give the lines that move them to "/". Internal to the web area.

#include <string>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::web::detail {

// A cookie that a reply set without a Path attribute: its name, the domain of its Domain
// attribute (empty when it has none, that is, when it belongs to the request's host), and
// whether the reply deletes it (Max-Age of 0 or less, or else an Expires date that has passed).
struct UnpathedCookie {
    text::Text name;
    text::Text domain;
    bool deleted = false;
};

// The cookies that the Set-Cookie lines (any case) of a raw response header text set without
// a Path attribute; `now` in seconds since the epoch.
std::vector<UnpathedCookie> CookiesWithoutPath(std::string_view responseHeaders, long long now);

// The path the cookie engine gives a cookie without a Path attribute: the request path up to
// and including its last "/" before any query ("/a/b/" for "/a/b/c?x=1").
text::Text DefaultCookiePath(std::string_view requestPath);

// The cookie-file lines that make a jar hold `cookies`, which the engine took at
// `defaultPath` for `host`, at "/" instead. For each line among `stored` that holds one of them
// at `defaultPath`: the same line at "/", then the line itself with its expiry in the past,
// which takes it out of the jar. For each line at "/" of one that the reply deleted: the line
// expired. Empty when the default path is "/" already.
std::vector<std::string> RootingLines(const std::vector<std::string>& stored,
                                      const std::vector<UnpathedCookie>& cookies,
                                      std::string_view host, std::string_view defaultPath);

}  // namespace tamsel::web::detail
