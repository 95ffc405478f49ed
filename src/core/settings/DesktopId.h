#pragma once
// The program's desktop id: the name of its desktop entry (<id>.desktop), its autostart entry
// and its application id, a reverse domain name under a domain of the project's own.

#include <string_view>

namespace tamsel::settings {

inline constexpr std::string_view kDesktopId = "io.github.tamsel.Tamsel";

}  // namespace tamsel::settings
