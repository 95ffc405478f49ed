#include "core/settings/NavigationSound.h"

#include "core/settings/ProgramKey.h"

namespace tamsel::settings {

NavigationSound::NavigationSound(util::RegistryAccess registry) : registry_(std::move(registry)) {}

text::Text NavigationSound::NotedMute() const {
    return registry_.ReadString(kProgramKey, kMutedSoundValue);
}

bool NavigationSound::DropNote() const {
    return registry_.DeleteValue(kProgramKey, kMutedSoundValue);
}

bool NavigationSound::MuteNavigationSound(bool mute) {
    int type = 0;  // the value's own type, as the one read of the hive finds it
    const text::Text current = text::TextOf(registry_.ReadValue(kNavigatingSoundKey, "", type));
    if (text::Trim(current).empty()) {
        return false;
    }
    const bool endsInOne = current.back() == '1';
    const text::Text noted = NotedMute();
    // The "1" on the path is the program's when the note says so: this run's, or left by a run
    // that ended before it could restore the sound.
    const bool ours = endsInOne && noted == current;
    if (mute) {
        if (ours) {
            appended_ = true;
            return true;
        }
        if (endsInOne) {
            appended_ = false;
            return noted.empty() || DropNote();  // a path of its own that ends so
        }
        // The note first: a crash between the two writes leaves a note that does not match,
        // which the next run drops, never a mute that nobody knows of.
        const text::Text muted = current + "1";
        if (!registry_.WriteString(kProgramKey, kMutedSoundValue, muted)) {
            return false;
        }
        if (!registry_.WriteValue(kNavigatingSoundKey, "", muted, type)) {
            DropNote();
            return false;
        }
        appended_ = true;
        return true;
    }
    appended_ = false;
    if (!ours) {
        // Nothing of ours to undo (or someone else set the sound meanwhile).
        return noted.empty() || DropNote();
    }
    // The path first: a crash between the two writes leaves a note that no longer matches.
    if (!registry_.WriteValue(kNavigatingSoundKey, "", current.substr(0, current.size() - 1),
                              type)) {
        appended_ = true;  // still muted, and still ours to restore
        return false;
    }
    return DropNote();
}

}  // namespace tamsel::settings
