#pragma once
// The program's desktop id: the name of its menu entry (<id>.desktop, installed from
// packaging/, where TAMSEL_APP_ID names it too), of its icons and of its autostart entry; a
// reverse domain name under a domain of the project's own.

#include <string_view>

namespace tamsel::settings {

inline constexpr std::string_view kDesktopId = "example.tamsel.Tamsel";

}  // namespace tamsel::settings
