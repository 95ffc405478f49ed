#pragma once
// Whether the automatic refresh (自动刷新) is on, remembered under the program's own key
// (ProgramKey.h) as the number value "AutoRefresh": 1 on, 0 off. It is on until the user
// turns it off: a missing value, or one of another type, reads as on.

#include <string_view>

#include "core/util/RegistryAccess.h"

namespace tamsel::watch {

inline constexpr std::string_view kAutoRefreshValue = "AutoRefresh";

bool ReadAutoRefresh(const util::RegistryAccess& registry);
// False when the hive could not be written.
bool WriteAutoRefresh(const util::RegistryAccess& registry, bool on);

}  // namespace tamsel::watch
