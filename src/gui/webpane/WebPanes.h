#pragma once
// The main window's two web panes, set up at start-up: the main pane loads the vendor's page
// "RE100.htm" once the window is shown (with the navigation click muted until it has loaded),
// and the tray timer's tick opens the pop-up with "mama.htm".

#include <filesystem>
#include <functional>
#include <string>

#include "core/platform/EventLoop.h"

class QTimer;
class QWidget;

namespace tamsel::gui {

class BrowserPanes;

struct WebPaneSetup {
    // The vendor's web server, without a trailing "/".
    std::string vendorBase;
    // The user's registry hive; empty for none (the click is then left alone).
    std::filesystem::path registryHive;
    platform::EventLoop& eventLoop;
    // The browser module's panes, loaded on the first call (nullptr: none: the main pane
    // says so and no pop-up opens).
    std::function<BrowserPanes*()> browserPanes;
};

// `pane` is the window's `彗星网页框_ALI`; a pane that is no WebPaneHost (as in most window
// tests) stays blank.
void StartWebPanes(QWidget& window, QWidget* pane, QTimer& trayTimer, const WebPaneSetup& setup);

}  // namespace tamsel::gui
