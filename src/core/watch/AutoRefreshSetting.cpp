/*
 * Keeps the auto-refresh switch as a number value under the program key; reading falls back to on.
 */
#include "core/watch/AutoRefreshSetting.h"

#include "core/settings/ProgramKey.h"

namespace tamsel::watch {

bool ReadAutoRefresh(const util::RegistryAccess& registry) {
    int type = util::RegistryAccess::kNone;
    const text::ByteSet data = registry.ReadValue(settings::kProgramKey, kAutoRefreshValue, type);
    // A failed read leaves type at kNone, so a missing value also lands here.
    if (type != util::RegistryAccess::kNumber || data.empty()) {
        return true;
    }
    return registry.ReadNumber(settings::kProgramKey, kAutoRefreshValue) != 0;
}

bool WriteAutoRefresh(const util::RegistryAccess& registry, bool on) {
    return registry.WriteNumber(settings::kProgramKey, kAutoRefreshValue, on ? 1 : 0);
}

}  // namespace tamsel::watch
