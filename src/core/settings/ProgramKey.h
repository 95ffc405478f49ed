#pragma once
// The program's own key in the user's registry hive, where it keeps what it remembers from one
// run to the next. Each setting is a value of this key, named beside the code that uses it.

#include <string_view>

namespace tamsel::settings {

// "HKEY_CURRENT_USER\Software\Tamsel".
inline constexpr std::string_view kProgramKey = "HKEY_CURRENT_USER\\Software\\Tamsel";

}  // namespace tamsel::settings
