// Any bytes through the URL parts and the marker helpers: results stay within their input
// (a host no longer than the address, a path that ends the address, a text between markers
// found in the source, a text before a marker that begins the text), and nothing reads past it.
// The request target of any bytes can stand in a request line, keeps every escape valid, means
// what the bytes meant, and does not change when made again. The same bytes as a reply's header
// text give cookie names without separators or blanks around them, and any path a default
// cookie path that begins it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/GbkText.h"
#include "core/web/CookiePaths.h"
#include "core/web/UrlParts.h"

using namespace tamsel;

namespace {

// Every valid %XX escape turned into its byte, left to right; everything else kept.
std::string Decoded(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && text::HexDigitValue(text[i + 1]) >= 0 &&
            text::HexDigitValue(text[i + 2]) >= 0) {
            bytes += char(text::HexDigitValue(text[i + 1]) * 16 + text::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

void CheckRequestTarget(std::string_view path) {
    const text::Text target = web::RequestTargetOf(path);
    for (std::size_t i = 0; i < target.size(); ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        if (c <= 0x20 || c == 0x7F) {
            __builtin_trap();
        }
        if (c == '%' && !(i + 2 < target.size() && text::HexDigitValue(target[i + 1]) >= 0 &&
                          text::HexDigitValue(target[i + 2]) >= 0)) {
            __builtin_trap();
        }
    }
    if (Decoded(target) != Decoded(path) || web::RequestTargetOf(target) != target) {
        __builtin_trap();
    }
}

void CheckCookiePaths(std::string_view headers) {
    for (const web::detail::UnpathedCookie& cookie :
         web::detail::CookiesWithoutPath(headers, 1700000000)) {
        if (cookie.name.empty() || cookie.name.find_first_of(";=\n") != std::string::npos ||
            cookie.name.front() == ' ' || cookie.name.back() == ' ' ||
            cookie.domain.find_first_of(";\n") != std::string::npos) {
            __builtin_trap();
        }
    }
    const text::Text path = web::detail::DefaultCookiePath(headers);
    if (path.empty() || path.back() != '/' || (path != "/" && !headers.starts_with(path))) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);

    const text::Text host = web::HostOf(url);
    if (host.size() > url.size()) {
        __builtin_trap();
    }
    const text::Text path = web::PathOf(url);
    if (path.empty() || path[0] != '/' || (path != "/" && !url.ends_with(path))) {
        __builtin_trap();
    }
    if (web::PortOf(url) < 0) {
        __builtin_trap();
    }
    (void)web::IsSecureUrl(url);
    CheckRequestTarget(url);
    CheckCookiePaths(url);

    // The same bytes as a source with two markers taken from its start, and a start position.
    const std::size_t cut = size == 0 ? 0 : std::size_t(data[0]) % (size + 1);
    const std::string_view front = url.substr(0, cut % 4);
    const std::string_view back = url.substr(cut % 4, cut % 3);
    const std::string_view source = url.substr(cut);
    const int start = size == 0 ? 1 : int(data[size - 1] % 9) - 2;

    const text::Text between = text::TextBetween(source, front, back, start, cut % 2 == 0);
    if (between.size() > source.size() ||
        (!between.empty() && source.find(between) == std::string_view::npos)) {
        __builtin_trap();
    }
    const text::Text before = text::TextBefore(source, back, start, cut % 2 == 1);
    if (!source.starts_with(before)) {
        __builtin_trap();
    }
    return 0;
}
