/*
 * Finds the cookies a reply sets without a Path and gives the cookie-file lines that move them to
 * "/". CookiesWithoutPath scans the Set-Cookie lines through UnpathedCookieOf, which asks Deletes
 * whether the reply removes the cookie. DefaultCookiePath gives the path the engine chose, and
 * RootingLines matches both against the stored lines by name and domain.
 */
#include "core/web/CookiePaths.h"

#include <charconv>

#include "core/web/CookieLines.h"
#include "core/web/CurlLibrary.h"
#include "core/web/HeaderLines.h"

namespace tamsel::web::detail {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    return text::TrimView(text, " \t");
}

std::string_view WithoutLeadingDot(std::string_view domain) {
    // This makes ".example.com" and "example.com" compare equal.
    return domain.starts_with('.') ? domain.substr(1) : domain;
}

// Whether a Max-Age or Expires value deletes the cookie, as the cookie engine reads them: a
// Max-Age that is no positive number of seconds, or else an Expires date that has passed.
bool Deletes(std::string_view maxAge, std::string_view expires, bool hasMaxAge, long long now) {
    // Max-Age wins over Expires when present. Digits after an optional quote are read and whatever
    // follows them is ignored: "60s" keeps the cookie, while "0", "-5" and "abc" delete it. A
    // number too large to hold deletes only when it starts with "-".
    if (hasMaxAge) {
        if (maxAge.starts_with('"')) {
            maxAge.remove_prefix(1);
        }
        long long seconds = 0;
        const auto [end, error] =
            std::from_chars(maxAge.data(), maxAge.data() + maxAge.size(), seconds);
        if (error == std::errc::result_out_of_range) {
            return maxAge.starts_with('-');
        }
        return error != std::errc() || seconds <= 0;
    }
    // libcurl reads the date; a cookie is kept when it cannot.
    if (expires.empty() || !LoadCurl()) {
        return false;
    }
    const time_t date = Curl().getdate(std::string(expires).c_str(), nullptr);
    // getdate gives -1 for a date it cannot read, which keeps the cookie.
    return date != -1 && static_cast<long long>(date) < now;
}

// The cookie that one Set-Cookie value ("name=value; Path=/; Domain=x") sets, when it has no
// Path attribute.
bool UnpathedCookieOf(std::string_view value, long long now, UnpathedCookie& cookie) {
    std::size_t end = value.find(';');
    const std::string_view pair = value.substr(0, end);
    const std::size_t equals = pair.find('=');
    // Without "=" in the first part, or with a blank name, the value sets no cookie.
    if (equals == std::string_view::npos || TrimBlanks(pair.substr(0, equals)).empty()) {
        return false;
    }
    cookie.name = TrimBlanks(pair.substr(0, equals));
    cookie.domain.clear();
    std::string_view maxAge;
    std::string_view expires;
    bool hasMaxAge = false;
    while (end != std::string_view::npos) {
        const std::size_t from = end + 1;
        end = value.find(';', from);
        const std::string_view attribute =
            value.substr(from, end == std::string_view::npos ? end : end - from);
        const std::size_t split = attribute.find('=');
        const std::string_view name = TrimBlanks(attribute.substr(0, split));
        // A Path attribute anywhere, even with no value, makes the cookie pathed.
        if (text::EqualsIgnoreCase(name, "Path")) {
            return false;
        }
        if (split == std::string_view::npos) {
            // Flags such as Secure have no "=" and are passed over; a repeated attribute counts in
            // its last form.
            continue;
        }
        const std::string_view attributeValue = TrimBlanks(attribute.substr(split + 1));
        if (text::EqualsIgnoreCase(name, "Domain")) {
            cookie.domain = WithoutLeadingDot(attributeValue);
        } else if (text::EqualsIgnoreCase(name, "Max-Age")) {
            maxAge = attributeValue;
            hasMaxAge = true;
        } else if (text::EqualsIgnoreCase(name, "Expires")) {
            expires = attributeValue;
        }
    }
    cookie.deleted = Deletes(maxAge, expires, hasMaxAge, now);
    return true;
}

}  // namespace

std::vector<UnpathedCookie> CookiesWithoutPath(std::string_view responseHeaders, long long now) {
    static constexpr std::string_view kName = "Set-Cookie:";
    std::vector<UnpathedCookie> cookies;
    ForEachHeaderLine(responseHeaders, [&](std::string_view line) {
        UnpathedCookie cookie;
        // The header name matches in any case; the blank after the colon is trimmed off with the
        // cookie name.
        if (line.size() >= kName.size() &&
            text::EqualsIgnoreCase(line.substr(0, kName.size()), kName) &&
            UnpathedCookieOf(line.substr(kName.size()), now, cookie)) {
            cookies.push_back(std::move(cookie));
        }
    });
    return cookies;
}

text::Text DefaultCookiePath(std::string_view requestPath) {
    // "/a/b/c?x=1" gives "/a/b/", and "/x", "abc" or "" give "/"; the query is cut off first, so a
    // "/" inside it is not used.
    const std::string_view path = requestPath.substr(0, requestPath.find('?'));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return "/";
    }
    return text::Text(path.substr(0, slash + 1));
}

std::vector<std::string> RootingLines(const std::vector<std::string>& stored,
                                      const std::vector<UnpathedCookie>& cookies,
                                      std::string_view host, std::string_view defaultPath) {
    static constexpr std::string_view kHttpOnly = "#HttpOnly_";
    std::vector<std::string> lines;
    if (cookies.empty() || defaultPath == "/") {
        return lines;
    }
    for (const std::string& line : stored) {
        const std::vector<std::string_view> fields = FieldsOf(line);
        const bool atDefault = fields.size() == kFieldCount && fields[kPath] == defaultPath;
        const bool atRoot = fields.size() == kFieldCount && fields[kPath] == "/";
        if (!atDefault && !atRoot) {
            continue;
        }
        // The domain is compared in any case, without the HTTP-only mark or the leading dot,
        // against the Domain attribute or else the request's host.
        std::string_view domain = fields[kDomain];
        if (domain.starts_with(kHttpOnly)) {
            domain.remove_prefix(kHttpOnly.size());
        }
        domain = WithoutLeadingDot(domain);
        for (const UnpathedCookie& cookie : cookies) {
            const std::string_view owner = cookie.domain.empty() ? host : cookie.domain;
            // Kept below "/", it moves there; deleted by the reply, it leaves "/" as well.
            const bool moves = atDefault && !cookie.deleted;
            const bool leaves = atRoot && cookie.deleted;
            if (fields[kName] != cookie.name || !text::EqualsIgnoreCase(domain, owner) ||
                !(moves || leaves)) {
                continue;
            }
            // Take a request to /a/b/c that set sid without a Path: a stored sid line at /a/b/
            // yields its copy at "/", then itself with expiry "1". The copy's other path makes it
            // another cookie, so the expiry leaves the copy in place.
            if (moves) {
                lines.push_back(WithField(fields, kPath, "/"));
            }
            lines.push_back(WithField(fields, kExpiry, "1"));
            // Each stored line gives its lines once, even when several cookies match it.
            break;
        }
    }
    return lines;
}

}  // namespace tamsel::web::detail
