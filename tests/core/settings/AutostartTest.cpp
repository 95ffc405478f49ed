// Starting with the desktop: the autostart entry's place, its text, and turning it on and off
// in a temporary configuration folder.
#include "core/settings/Autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "core/settings/DesktopId.h"
#include "support/TempDir.h"

namespace tamsel::settings {
namespace {

using test::TempDir;

TEST(AutostartTest, TheEntryLivesInTheUsersAutostartFolderUnderTheDesktopId) {
    // The id is fixed, so the expected paths below spell it out literally.
    EXPECT_EQ(kDesktopId, "example.tamsel.Tamsel");
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute configuration folder is used as given; a null, empty or relative one falls back
    // to home's .config, as the XDG base directory rules ask; with neither folder nor home the
    // path is empty.
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/autostart/example.tamsel.Tamsel.desktop"},
        {nullptr, "/home/u", "/home/u/.config/autostart/example.tamsel.Tamsel.desktop"},
        {"", "/home/u", "/home/u/.config/autostart/example.tamsel.Tamsel.desktop"},
        {"config", "/home/u", "/home/u/.config/autostart/example.tamsel.Tamsel.desktop"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutostartEntryPath(c.xdg, c.home), std::filesystem::path(c.expected));
    }
}

TEST(AutostartTest, ExecArgumentsAreQuotedAndEscapedAsTheFormatAsks) {
    struct Case {
        const char* argument;
        const char* written;  // as it stands in the file
    };
    // A space forces quotes; % is doubled even unquoted. Traced for a quote: inside quotes it
    // becomes backslash-quote, and the string-value escaping doubles that backslash, giving two
    // backslashes and the quote. A backslash becomes two, then four. An apostrophe or parentheses
    // only force quotes; non-ASCII stays bare; an empty argument is an empty quoted pair.
    const Case cases[] = {
        {"/usr/bin/tamsel", "/usr/bin/tamsel"},
        {"/opt/my apps/tamsel", "\"/opt/my apps/tamsel\""},
        {"/opt/100%/tamsel", "/opt/100%%/tamsel"},
        // Inside quotes " ` $ \ take a backslash, and the string value doubles every one.
        {"/opt/t\"a$m`s\\el/x", "\"/opt/t\\\\\"a\\\\$m\\\\`s\\\\\\\\el/x\""},
        {"/opt/it's/(x)", "\"/opt/it's/(x)\""},
        {"/opt/快递/tamsel", "/opt/快递/tamsel"},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopExecArgument(c.argument), c.written) << c.argument;
    }
}

TEST(AutostartTest, TheEntryStartsTheProgramIntoTheTray) {
    // Exec carries the quoted path plus --tray, while TryExec carries the same path raw.
    const auto text = AutostartEntryText("/opt/tamsel app/tamsel");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tamsel Parcel Assistant\n"
              "Name[zh_CN]=Tamsel快递查询小助手\n"
              "Comment=Starts the parcel assistant into the tray at login\n"
              "Comment[zh_CN]=登录后在托盘中启动快递查询小助手\n"
              "Exec=\"/opt/tamsel app/tamsel\" --tray\n"
              "TryExec=/opt/tamsel app/tamsel\n"
              "Icon=example.tamsel.Tamsel\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    // A relative program path yields no entry.
    EXPECT_FALSE(AutostartEntryText("tamsel"));            // relative
    // A newline in the path yields no entry either.
    EXPECT_FALSE(AutostartEntryText("/opt/a\nb/tamsel"));  // no line can carry it
}

// The menu entry the package installs carries the same id, names and icon.
TEST(AutostartTest, TheEntryNamesTheProgramAsItsMenuEntryDoes) {
    // The menu entry is read from the folder TAMSEL_PACKAGING_DIR names, under the desktop id.
    const auto menuEntry =
        std::filesystem::path(TAMSEL_PACKAGING_DIR) / (std::string(kDesktopId) + ".desktop");
    ASSERT_TRUE(std::filesystem::is_regular_file(menuEntry)) << menuEntry;
    const std::string menu = TempDir::ReadFile(menuEntry);
    const std::string autostart = *AutostartEntryText("/usr/bin/tamsel");
    for (const char* key : {"Name=", "Name[zh_CN]=", "Icon="}) {
        // Searching for a newline plus key means a key only matches at the start of a line and
        // never on the first line, and "Name=" cannot match the zh_CN line. The result is that
        // whole line without its newline; with no later newline, substr stops at the end of the
        // text.
        const auto lineOf = [key](const std::string& entry) {
            const std::size_t at = entry.find(std::string("\n") + key);
            return at == std::string::npos
                       ? std::string()
                       : entry.substr(at + 1, entry.find('\n', at + 1) - at - 1);
        };
        // A present line is required, so two missing lines cannot pass by comparing equal.
        EXPECT_FALSE(lineOf(menu).empty()) << key;
        EXPECT_EQ(lineOf(autostart), lineOf(menu)) << key;
    }
}

// The desktop's own validator (desktop-file-utils) takes the entry, awkward paths too.
TEST(AutostartTest, TheDesktopsValidatorTakesTheEntry) {
    TempDir dir;
    const auto entry = dir / (std::string(kDesktopId) + ".desktop");
    // The paths include a space, a quote, a dollar, a percent sign, a backtick, a backslash and
    // non-ASCII text, each of which the Exec escaping must handle.
    for (const char* program :
         {"/usr/bin/tamsel", "/opt/my apps/t\"a$m%s`l\\x/tamsel", "/home/用户/快递/tamsel"}) {
        ASSERT_TRUE(EnableAutostart(entry, program).ok);
        // The validator runs through the shell with its output in a file; exit status 0 means it
        // accepted the entry.
        const std::string command =
            "desktop-file-validate '" + entry.string() + "' >'" + (dir / "out").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << program << "\n"
                                                   << TempDir::ReadFile(dir / "out");
    }
}

TEST(AutostartTest, TurningItOnWritesTheEntryAndOffRemovesIt) {
    TempDir home;
    // A null configuration folder puts the entry under home's .config/autostart, which does not
    // exist yet.
    const auto entry = AutostartEntryPath(nullptr, home.path().c_str());
    EXPECT_FALSE(IsAutostartEnabled(entry));

    ASSERT_TRUE(EnableAutostart(entry, "/usr/bin/tamsel").ok);  // the folder is made
    EXPECT_TRUE(IsAutostartEnabled(entry));
    EXPECT_EQ(TempDir::ReadFile(entry), *AutostartEntryText("/usr/bin/tamsel"));
    // Exactly one entry in the folder: nothing is left beside the entry after writing it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);
    // Again: the same entry, nothing else.
    ASSERT_TRUE(EnableAutostart(entry, "/usr/bin/tamsel").ok);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

    ASSERT_TRUE(DisableAutostart(entry).ok);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(IsAutostartEnabled(entry));
    // Disabling when nothing is there still reports success.
    EXPECT_TRUE(DisableAutostart(entry).ok);  // nothing there is fine
}

TEST(AutostartTest, AnEntryTheDesktopWasToldToSkipIsOff) {
    TempDir dir;
    const auto entry = dir / "example.tamsel.Tamsel.desktop";
    struct Case {
        const char* text;
        bool enabled;
    };
    // An entry counts as off for Hidden=true or X-GNOME-Autostart-enabled=false in its [Desktop
    // Entry] group, spaces around = and CRLF included. The same keys in another group or in a
    // comment count for nothing, and with no [Desktop Entry] group the entry is off.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=tamsel --tray\n", true},
        {"[Desktop Entry]\nExec=tamsel --tray\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=tamsel\n[Desktop Action x]\nHidden=true\n", true},
        {"# Hidden=true\n[Desktop Entry]\n", true},
        {"", false},  // no entry at all
        {"Exec=tamsel --tray\n", false},
        {"[Desktop Action x]\nExec=tamsel\n", false},
    };
    for (const Case& c : cases) {
        TempDir::WriteFile(entry, c.text);
        EXPECT_EQ(IsAutostartEnabled(entry), c.enabled) << c.text;
    }
    std::filesystem::remove(entry);
    // A directory at the entry's path does not count as an entry.
    std::filesystem::create_directory(entry);  // a folder in its place is no entry
    EXPECT_FALSE(IsAutostartEnabled(entry));
}

TEST(AutostartTest, ALinkInTheEntrysPlaceIsReplacedNotFollowed) {
    TempDir dir;
    const auto shared = dir / "shared.desktop";
    TempDir::WriteFile(shared, "[Desktop Entry]\nExec=someone-else\n");
    const auto entry = dir / "autostart" / "example.tamsel.Tamsel.desktop";
    std::filesystem::create_directories(entry.parent_path());
    // The entry's path is a link to a file that must not be written through.
    std::filesystem::create_symlink(shared, entry);
    ASSERT_TRUE(EnableAutostart(entry, "/usr/bin/tamsel").ok);
    // Enabling puts a regular file where the link was, and the linked file keeps its text.
    EXPECT_FALSE(std::filesystem::is_symlink(entry));
    EXPECT_EQ(TempDir::ReadFile(shared), "[Desktop Entry]\nExec=someone-else\n");
    // And removing one removes the link, not what it names.
    std::filesystem::remove(entry);
    std::filesystem::create_symlink(shared, entry);
    ASSERT_TRUE(DisableAutostart(entry).ok);
    EXPECT_TRUE(std::filesystem::exists(shared));
}

TEST(AutostartTest, AFolderThatCannotBeMadeIsReported) {
    TempDir dir;
    // A regular file where the autostart folder should be makes creating the folder fail.
    TempDir::WriteFile(dir / "autostart", "a file where the folder would be");
    const AutostartResult result =
        EnableAutostart(dir / "autostart" / "example.tamsel.Tamsel.desktop", "/usr/bin/tamsel");
    EXPECT_FALSE(result.ok);
    // The failure carries a reason in detail.
    EXPECT_FALSE(result.detail.empty());
}

}  // namespace
}  // namespace tamsel::settings
