#pragma once
// Starting with the desktop (开机自动启动): the autostart entry
// $XDG_CONFIG_HOME/autostart/<desktop id>.desktop (~/.config/autostart when XDG_CONFIG_HOME
// is unset, empty or not absolute), which the desktop reads at login and which starts the
// program into the tray (--tray). The setting is on while a desktop entry is there and the
// desktop has not been told to skip it (Hidden=true, or X-GNOME-Autostart-enabled=false, which
// the desktops' own session settings write).
//
// A desktop entry is UTF-8 by its format, unlike the program's other files, so its texts are
// written as UTF-8 here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::settings {

// The entry's path from the values of XDG_CONFIG_HOME and HOME (either may be null); empty
// when neither gives an absolute folder.
std::filesystem::path AutostartEntryPath(const char* xdgConfigHome, const char* home);

// One argument of an Exec line, quoted when it holds a character the format reserves, and
// with "%" doubled, then escaped as a string value (a backslash written twice).
std::string DesktopExecArgument(std::string_view argument);

// The entry that starts `program` (an absolute path) with --tray; nothing for a path that is
// not absolute or holds a line break, which no Exec line can carry.
std::optional<std::string> AutostartEntryText(const std::filesystem::path& program);

bool IsAutostartEnabled(const std::filesystem::path& entry);

struct AutostartResult {
    bool ok = true;
    std::string detail;  // what failed, for the developer
};

// Writes the entry atomically, making the autostart folder when it is missing. A symbolic
// link at the entry's path is replaced, not followed.
AutostartResult EnableAutostart(const std::filesystem::path& entry,
                                const std::filesystem::path& program);
// Removes the entry; none there is fine.
AutostartResult DisableAutostart(const std::filesystem::path& entry);

}  // namespace tamsel::settings
