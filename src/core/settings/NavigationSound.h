#pragma once
// The navigation-start click of the desktop's sound scheme, muted while the main web pane
// loads its first page. The sound is the path in the default value of NavigatingSoundKey; it
// is muted by appending "1" to the path (so that no file is found) and restored by taking the
// "1" off again. The value keeps its type (an expandable string stays one).
//
// Only a "1" this object appended is ever taken off: a path that already ended in "1" (muted
// by an earlier run that did not finish, or simply named so) is left as it is. With no sound
// configured nothing is written.

#include "core/util/RegistryAccess.h"

namespace tamsel::settings {

// "HKEY_CURRENT_USER\AppEvents\Schemes\Apps\Explorer\Navigating\.Current".
inline constexpr std::string_view kNavigatingSoundKey =
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";

class NavigationSound {
  public:
    explicit NavigationSound(util::RegistryAccess registry);

    // Mutes (true) or restores (false) the sound. False when no sound is configured or the
    // write failed; true when the setting is as asked or there was nothing to do.
    bool MuteNavigationSound(bool mute);

    // Whether this object's "1" is on the path now.
    bool MutedHere() const { return appended_; }

  private:
    util::RegistryAccess registry_;
    bool appended_ = false;
};

}  // namespace tamsel::settings
