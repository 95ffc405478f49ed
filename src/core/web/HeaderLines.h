#pragma once
// The lines of a raw response header text, as the cookie readers walk them. Internal to the web
// area.

#include <cstddef>
#include <string_view>

namespace tamsel::web::detail {

// Calls `visit` with each line of `headers`, split at LF, without one CR that ends it. Inner
// empty lines are visited; a text that ends in LF gives no empty last line.
template <typename Visit>
void ForEachHeaderLine(std::string_view headers, Visit&& visit) {
    std::size_t from = 0;
    while (from < headers.size()) {
        std::size_t end = headers.find('\n', from);
        if (end == std::string_view::npos) {
            end = headers.size();
        }
        std::string_view line = headers.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        visit(line);
        from = end + 1;
    }
}

}  // namespace tamsel::web::detail
