#pragma once
// The Netscape cookie-file lines in which the cookie store lists and takes cookies: domain
// ("#HttpOnly_" in front for an HTTP-only cookie), subdomains flag, path, secure flag, expiry,
// name, value, separated by tabs. Internal to the web area.

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::web::detail {

enum CookieField { kDomain = 0, kPath = 2, kExpiry = 4, kName = 5, kFieldCount = 7 };

// The tab-separated fields of a line, as many as it has.
std::vector<std::string_view> FieldsOf(std::string_view line);

// The line of `fields` with field `which` replaced by `value`.
std::string WithField(const std::vector<std::string_view>& fields, int which,
                      std::string_view value);

// Whether a line has an expiry, and it lies before `now` (seconds since the epoch).
bool IsExpiredLine(std::string_view line, long long now);

// Whether two lines name the same cookie: the same domain (the HTTP-only mark aside, any
// case), path and name. A line without all seven fields names no cookie.
bool SameCookie(std::string_view a, std::string_view b);

// `held` after taking `lines` as the cookie engine does: each replaces the held line of the
// same cookie or joins them; a line that has expired by `now` takes its cookie out. Lines that
// name no cookie are left out.
void TakeCookieLines(std::vector<std::string>& held, const std::vector<std::string>& lines,
                     long long now);

// The lines that make a store that gave `before` to a request, and has not changed since, hold
// what the request's own store held after it (`after`): every line of `after` that is not in
// `before` as it is, and for each cookie of `before` that `after` no longer holds, its line
// with the expiry in the past, which takes it out.
std::vector<std::string> CookieChanges(const std::vector<std::string>& before,
                                       const std::vector<std::string>& after);

}  // namespace tamsel::web::detail
