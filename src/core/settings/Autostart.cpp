/*
 * Builds, reads, writes and removes the desktop entry that starts the program at login.
 * AutostartEntryText assembles the text, quoting the program through DesktopExecArgument and
 * escaping string values through EscapeStringValue. EnableAutostart writes that text with an
 * atomic replace, and IsAutostartEnabled reads it back, honouring only keys in the [Desktop Entry]
 * group.
 */
#include "core/settings/Autostart.h"

#include <system_error>

#include "core/platform/AtomicFile.h"
#include "core/platform/RegularFile.h"
#include "core/platform/UserDirs.h"
#include "core/settings/DesktopId.h"
#include "core/text/GbkText.h"

namespace tamsel::settings {
namespace {

namespace fs = std::filesystem;

// Characters that make an Exec argument need quotes, and those escaped inside the quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Inside double quotes only these four keep a special meaning, so only they get a backslash; the
// other reserved characters need nothing more once quoted.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";
// Caps the read in IsAutostartEnabled; a larger entry fails the read and counts as off.
constexpr std::uint64_t kMaxEntryBytes = 64 * 1024;

// Each backslash is doubled and everything else is kept. This runs after the Exec quoting, so a
// backslash escaped there ends up as four in the file.
std::string EscapeStringValue(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

fs::path AutostartEntryPath(const char* xdgConfigHome, const char* home) {
    const fs::path base = platform::UserBaseDirectory(xdgConfigHome, home, ".config");
    return base.empty() ? base : base / "autostart" / (std::string(kDesktopId) + ".desktop");
}

std::string DesktopExecArgument(std::string_view argument) {
    std::string word;
    // An empty argument is quoted so it stays one argument. For example, a$b becomes "a\$b" (with
    // its quotes) and is written as "a\\$b", while 100% becomes 100%% with no quotes.
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    if (quote) {
        word += '"';
    }
    for (const char c : argument) {
        if (c == '%') {
            word += "%%";  // a field code otherwise
        } else if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) {
            word += '\\';
            word += c;
        } else {
            word += c;
        }
    }
    if (quote) {
        word += '"';
    }
    return EscapeStringValue(word);
}

// TryExec gets the bare path as a plain string value, unquoted, because it is not split into
// arguments the way Exec is.
std::optional<std::string> AutostartEntryText(const fs::path& program) {
    const std::string path = program.string();
    // A line break would end the Exec line early, so such a path gets no entry at all.
    if (!program.is_absolute() || path.find_first_of("\r\n") != std::string::npos ||
        path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // The names and the icon of the menu entry (packaging/<id>.desktop).
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tamsel Parcel Assistant\n"
           "Name[zh_CN]=Tamsel快递查询小助手\n"
           "Comment=Starts the parcel assistant into the tray at login\n"
           "Comment[zh_CN]=登录后在托盘中启动快递查询小助手\n"
           "Exec=" +
           DesktopExecArgument(path) +
           " --tray\n"
           "TryExec=" +
           EscapeStringValue(path) +
           "\n"
           "Icon=" +
           std::string(kDesktopId) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool IsAutostartEnabled(const fs::path& entry) {
    std::string bytes;
    if (platform::ReadRegularFile(entry, kMaxEntryBytes, bytes) != platform::ReadOutcome::Read) {
        return false;
    }
    bool inMainGroup = false;
    bool mainGroupSeen = false;
    // Each line is trimmed of spaces, tabs and a carriage return, so a file with CRLF line endings
    // reads the same.
    for (const std::string& rawLine : text::Split(bytes, "\n")) {
        const std::string_view line = text::TrimView(rawLine, " \t\r");
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other group header ends the main group, so keys under an action group are not
            // counted.
            inMainGroup = line == "[Desktop Entry]";
            mainGroupSeen = mainGroupSeen || inMainGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = text::TrimView(line.substr(0, equals), " \t");
        const std::string_view value = text::TrimView(line.substr(equals + 1), " \t");
        // Only these exact values turn it off; Hidden=false or a missing key leaves it on.
        // Returning on the first match means no later line can turn it back on.
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    return mainGroupSeen;  // without it, the desktop takes the file for no entry at all
}

AutostartResult EnableAutostart(const fs::path& entry, const fs::path& program) {
    const auto text = AutostartEntryText(program);
    if (!text) {
        return {false, "no autostart entry can start " + program.string()};
    }
    std::error_code error;
    // An existing folder is no error for create_directories; only a failure to make it stops the
    // write.
    fs::create_directories(entry.parent_path(), error);
    if (error) {
        return {false, "cannot make " + entry.parent_path().string() + ": " + error.message()};
    }
    platform::ReplaceOptions options;
    options.followLinks = false;
    const platform::FileReplaceResult written =
        platform::ReplaceFileAtomically(entry, *text, options);
    return {written.ok(), written.detail};
}

AutostartResult DisableAutostart(const fs::path& entry) {
    std::error_code error;
    // fs::remove sets no error when nothing is there, so a missing entry returns the default
    // result, which is ok with an empty detail.
    fs::remove(entry, error);
    if (error) {
        return {false, "cannot remove " + entry.string() + ": " + error.message()};
    }
    return {};
}

}  // namespace tamsel::settings
