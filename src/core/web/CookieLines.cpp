/*
 * Reads, compares and rewrites Netscape cookie-file lines as text, without libcurl. FieldsOf
 * splits a line at tabs, and WithField joins the fields again with one replaced. IsExpiredLine and
 * SameCookie build on FieldsOf, and TakeCookieLines and CookieChanges build on those two.
 */
#include "core/web/CookieLines.h"

#include <algorithm>
#include <charconv>

#include "core/text/GbkText.h"

namespace tamsel::web::detail {
namespace {

constexpr std::string_view kHttpOnly = "#HttpOnly_";

std::string_view BareDomain(std::string_view domain) {
    // With the mark removed, an HTTP-only line and a plain line of one cookie compare equal.
    if (domain.starts_with(kHttpOnly)) {
        domain.remove_prefix(kHttpOnly.size());
    }
    return domain;
}

}  // namespace

std::vector<std::string_view> FieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        // Empty fields count: "a\t\tb" gives three fields, and an empty line gives one.
        fields.push_back(line.substr(from, tab == std::string_view::npos ? line.npos : tab - from));
        if (tab == std::string_view::npos) {
            return fields;
        }
        from = tab + 1;
    }
}

std::string WithField(const std::vector<std::string_view>& fields, int which,
                      std::string_view value) {
    std::string line;
    for (int i = 0; i < int(fields.size()); ++i) {
        if (i > 0) {
            line += '\t';
        }
        line += i == which ? value : fields[std::size_t(i)];
    }
    return line;
}

bool IsExpiredLine(std::string_view line, long long now) {
    const std::vector<std::string_view> fields = FieldsOf(line);
    if (fields.size() != kFieldCount) {
        return false;
    }
    long long expiry = 0;
    const std::string_view text = fields[kExpiry];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expiry);
    // Expiry 0 marks a session cookie, which never expires, and text that is not wholly a number
    // counts as unexpired. With now 1000, "999" is expired, while "0" and "12x" are not.
    return error == std::errc() && end == text.data() + text.size() && expiry != 0 && expiry < now;
}

bool SameCookie(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> x = FieldsOf(a);
    const std::vector<std::string_view> y = FieldsOf(b);
    return x.size() == kFieldCount && y.size() == kFieldCount && x[kPath] == y[kPath] &&
           x[kName] == y[kName] &&
           text::EqualsIgnoreCase(BareDomain(x[kDomain]), BareDomain(y[kDomain]));
}

void TakeCookieLines(std::vector<std::string>& held, const std::vector<std::string>& lines,
                     long long now) {
    for (const std::string& line : lines) {
        if (FieldsOf(line).size() != kFieldCount) {
            continue;
        }
        // The old line goes and the new one is appended, so a replaced cookie moves to the end; an
        // expired line only removes.
        std::erase_if(held, [&line](const std::string& old) { return SameCookie(old, line); });
        if (!IsExpiredLine(line, now)) {
            held.push_back(line);
        }
    }
}

std::vector<std::string> CookieChanges(const std::vector<std::string>& before,
                                       const std::vector<std::string>& after) {
    std::vector<std::string> changes;
    for (const std::string& line : after) {
        // Lines are compared as whole text, so a cookie whose value changed is sent again. With
        // before {sid=1} and after {sid=2, lang=en}, both lines of after are changes, and sid,
        // still held, gets no expiring line.
        if (std::find(before.begin(), before.end(), line) == before.end()) {
            changes.push_back(line);
        }
    }
    for (const std::string& line : before) {
        const bool kept = std::any_of(after.begin(), after.end(), [&line](const std::string& now) {
            return SameCookie(line, now);
        });
        const std::vector<std::string_view> fields = FieldsOf(line);
        if (!kept && fields.size() == kFieldCount) {
            changes.push_back(WithField(fields, kExpiry, "1"));
        }
    }
    return changes;
}

}  // namespace tamsel::web::detail
