/*
 * Builds the request header block from the caller's extra header lines, picks the User-Agent text,
 * strips body lines from a redirected request, and gathers name=value pairs from a reply's
 * Set-Cookie lines. Each function works on plain text and returns a new text, leaving its input as
 * it was.
 */
#include "core/web/RequestHeaders.h"

#include <string>

#include "core/web/HeaderLines.h"
#include "core/web/HttpExchange.h"

namespace tamsel::web {
namespace {

// A substring test anywhere in the text, not a match on line names, so "X-Accept-Encoding" already
// counts as an Accept line.
bool Has(std::string_view text, std::string_view probe) {
    return text::Contains(text, probe, true);
}

// Whether a header line has this name (any case), as an HTTP header list reads it.
bool StartsWithName(std::string_view line, std::string_view name) {
    // The byte right after the name must be ':', so "Content-Typed: x" and "Content-Type x" do not
    // match, and a line no longer than the name never does.
    return line.size() > name.size() && text::EqualsIgnoreCase(line.substr(0, name.size()), name) &&
           line[name.size()] == ':';
}

}  // namespace

text::Text CompleteRequestHeaders(std::string_view url, std::string_view method,
                                  std::string_view extraHeaders, std::string_view body,
                                  std::string_view cookies) {
    text::Text headers(extraHeaders);
    if (!Has(headers, "Accept")) {
        headers += kDefaultAcceptLine;
    }
    if (Has(headers, kNoRefererMarker)) {
        if (const int pos = text::Find(headers, kNoRefererMarker); pos != -1) {
            // Find gives a 1-based position (−1 when absent), hence pos − 1; only the marker's own
            // bytes go, and whatever follows it on its line stays.
            headers.erase(std::size_t(pos - 1), kNoRefererMarker.size());
        }
    } else if (!Has(headers, "Referer")) {
        headers.append("Referer: ").append(url).append(text::kCrLf);
    }
    if (!Has(headers, "Accept-Language")) {
        headers += kDefaultLanguageLine;
    }
    // Any other method gets neither body lines nor a Cookie line, even when a body or cookie text
    // is given.
    if (method != "GET" && method != "POST") {
        return headers;
    }
    if (method == "POST" && !body.empty()) {
        if (!Has(headers, "Content-Type")) {
            headers += kFormContentTypeLine;
        }
        if (!Has(headers, "Content-Length")) {
            headers.append("Content-Length: ")
                .append(std::to_string(body.size()))
                .append(text::kCrLf);
        }
    }
    if (!cookies.empty()) {
        // The block ends here with an empty line, after the cookie line.
        headers.append("Cookie: ").append(cookies).append("\r\n\r\n");
    }
    return headers;
}

text::Text AgentOf(std::string_view extraHeaders) {
    static constexpr std::string_view kAgentProbe = "User-Agent:";
    if (!Has(extraHeaders, kAgentProbe)) {
        return text::Text(DefaultUserAgent);
    }
    return text::Trim(text::TextBetween(extraHeaders, kAgentProbe, text::kCrLf));
}

text::Text WithoutBodyHeaders(std::string_view extraHeaders) {
    text::Text kept;
    std::size_t from = 0;
    while (from < extraHeaders.size()) {
        // Each slice runs through its '\n', so a CR LF line is kept or dropped whole; a last line
        // without '\n' runs to the end of the text.
        std::size_t end = extraHeaders.find('\n', from);
        end = end == std::string_view::npos ? extraHeaders.size() : end + 1;
        const std::string_view line = extraHeaders.substr(from, end - from);
        const bool bodyLine =
            StartsWithName(line, "Content-Type") || StartsWithName(line, "Content-Length");
        if (!bodyLine) {
            kept.append(line);
        }
        from = end;
    }
    return kept;
}

text::Text CollectCookies(std::string_view responseHeaders) {
    static constexpr std::string_view kMarker = "Set-Cookie: ";
    text::Text collected;
    if (!Has(responseHeaders, kMarker)) {
        return collected;
    }
    detail::ForEachHeaderLine(responseHeaders, [&](std::string_view line) {
        // Found anywhere in the line: in "X-Set-Cookie: a=1" the 12 bytes removed are
        // "X-Set-Cookie", and the kept text is ": a=1".
        if (Has(line, kMarker)) {
            // The marker is expected at the start of the line; its 12 bytes go regardless.
            line.remove_prefix(kMarker.size());
            collected.append(text::TextBefore(line, ";")).append(";");
        }
    });
    return collected;
}

}  // namespace tamsel::web
