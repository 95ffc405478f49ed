#pragma once
// The navigation-start click of the desktop's sound scheme, muted while the main web pane
// loads its first page. The sound is the path in the default value of NavigatingSoundKey; it
// is muted by appending "1" to the path (so that no file is found) and restored by taking the
// "1" off again. The value keeps its type (an expandable string stays one).
//
// Only a "1" the program appended is ever taken off. A path that already ended in "1" (its own
// name) is left as it is. Before it appends the "1", the program notes the muted path under its
// own key (kMutedSoundValue), and it drops the note once the path is restored: so a run that
// ended without restoring (a crash, a kill) is recognised by the next one, which takes that
// mute as its own and restores it in turn. A note that no longer matches the path (the user
// picked another sound meanwhile) is dropped and the path left alone. With no sound configured
// nothing is written.

#include "core/util/RegistryAccess.h"

namespace tamsel::settings {

// "HKEY_CURRENT_USER\AppEvents\Schemes\Apps\Explorer\Navigating\.Current".
inline constexpr std::string_view kNavigatingSoundKey =
    "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";

// The value of the program's key (ProgramKey.h) that holds the sound's path as the program
// muted it, while it is muted.
inline constexpr std::string_view kMutedSoundValue = "MutedNavigationSound";

class NavigationSound {
  public:
    explicit NavigationSound(util::RegistryAccess registry);

    // Mutes (true) or restores (false) the sound. False when no sound is configured or a
    // write failed; true when the setting is as asked or there was nothing to do.
    bool MuteNavigationSound(bool mute);

    // Whether the program's "1" is on the path, by this object's doing or taken over from a
    // run that did not restore it.
    bool MutedHere() const { return appended_; }

  private:
    // The muted path noted under the program's key; empty when there is none.
    text::Text NotedMute() const;
    // Deletes the note, which must be there.
    bool DropNote() const;

    util::RegistryAccess registry_;
    bool appended_ = false;
};

}  // namespace tamsel::settings
