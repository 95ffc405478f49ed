// Any bytes through the URL parts and the marker helpers: results stay within their input
// (a host no longer than the address, a path that ends the address, a text between markers
// found in the source, a text before a marker that begins the text), and nothing reads past it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/GbkText.h"
#include "core/web/UrlParts.h"

using namespace tamsel;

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
