#include "core/settings/NavigationSound.h"

namespace tamsel::settings {

NavigationSound::NavigationSound(util::RegistryAccess registry) : registry_(std::move(registry)) {}

bool NavigationSound::MuteNavigationSound(bool mute) {
    int type = 0;  // the value's own type, as the one read of the hive finds it
    const text::Text current = text::TextOf(registry_.ReadValue(kNavigatingSoundKey, "", type));
    if (text::Trim(current).empty()) {
        return false;
    }
    const bool endsInOne = current.back() == '1';
    if (mute) {
        if (endsInOne) {
            return true;  // muted already, or a path of its own that ends so
        }
        if (!registry_.WriteValue(kNavigatingSoundKey, "", current + "1", type)) {
            return false;
        }
        appended_ = true;
        return true;
    }
    if (!appended_ || !endsInOne) {
        appended_ = false;  // nothing of ours to undo (or someone else set the sound meanwhile)
        return true;
    }
    if (!registry_.WriteValue(kNavigatingSoundKey, "", current.substr(0, current.size() - 1),
                              type)) {
        return false;
    }
    appended_ = false;
    return true;
}

}  // namespace tamsel::settings
