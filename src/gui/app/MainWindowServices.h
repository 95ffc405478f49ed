#pragma once
// What the main window is given: the platform services, the program directory, and the
// seams a test replaces (how the program ends, the tray icon, the web pane and its browsers).

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/history/store/HistoryStore.h"
#include "core/platform/EventLoop.h"
#include "core/platform/FileDialogs.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/ProcessLauncher.h"
#include "core/platform/Shell.h"
#include "core/settings/UpdateCheck.h"
#include "core/text/GbkText.h"
#include "core/web/CookieJar.h"
#include "gui/app/TrayIcon.h"
#include "gui/watch/WatchServices.h"

namespace tamsel::gui {

class BrowserPanes;

struct MainWindowServices {
    platform::MessageBoxes& messageBoxes;
    platform::Shell& shell;
    platform::EventLoop& eventLoop;
    // Where Config.ini, Date.edb and Date.edt live: next to the program, or for an installed
    // copy the user's data folder (settings::LocateProgramFiles).
    std::filesystem::path programDir;
    // The history of that directory; it outlives the window.
    history::HistoryStore& historyStore;
    // The vendor's web server, without a trailing "/": it serves the remote configuration,
    // the information pages and the update.
    std::string vendorBase;
    // The fetch helper that fetches the remote configuration, so that the program loads no
    // libcurl before a request of its own (web/FetchHelper.h); empty: fetched in this process.
    std::filesystem::path fetchHelper = {};
    // The remote configuration's items (GBK): the latest version and the query base, as
    // StartProgram fetched them. The update check runs only with exactly these two.
    std::vector<text::Text> remoteConfig;
    // Ends the program with the exit code; the program passes QCoreApplication::exit.
    std::function<void(int)> endProgram;
    std::function<std::unique_ptr<TrayIcon>()> makeTrayIcon;
    // Makes the web pane as a child of the given parent.
    std::function<QWidget*(QWidget*)> makeWebPane;
    // The browser module's panes, asked for once the window has been shown (the program loads
    // the module then); nullptr when there is none (the main pane then says so).
    std::function<BrowserPanes*()> browserPanes = [] { return nullptr; };
    // Starts the updater after 确定(Y) of the Update window; without one it is not handed over.
    platform::ProcessLauncher* processLauncher = nullptr;
    // The updater program the main program carries, written out as "Update".
    std::span<const std::uint8_t> updaterImage = {};
    // The program's one cookie jar, which every request shares: the remote configuration's
    // fetch and the tracking query.
    web::CookieJar& cookies;
    // The file dialogs of the history's export and import.
    platform::FileDialogs& fileDialogs;
    // How an update reaches this copy: an installed copy leaves it to the package manager.
    settings::UpdateRoute updateRoute = settings::UpdateRoute::Updater;
    // The user's registry hive, where the navigation click is muted while the web pane loads
    // its first page; empty for none.
    std::filesystem::path registryHive = {};
    // StartProgram puts the window into the tray instead of showing it (--tray).
    bool startInTray = false;
    // The parcel watch's files and seams.
    WatchServices watch = {};
};

}  // namespace tamsel::gui
