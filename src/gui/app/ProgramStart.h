#pragma once
// The start of the program. The remote configuration is fetched on a worker while this, the
// user-interface, thread builds the main window, hidden; then it waits for the reply (events
// keep running meanwhile). Without a usable one the hidden window goes unseen, the network
// message shows and the program ends with code 0, before any worker starts, any file is
// written or the tray icon shows. With one, the window starts with it (the update check
// first) and is shown, or put into the tray (`services.startInTray`).

#include <memory>

#include "core/web/CookieJar.h"
#include "gui/app/MainWindow.h"

namespace tamsel::gui {

// The shown main window, or nothing once `services.endProgram(0)` has been called. The remote
// configuration is fetched with the services' cookie jar, which the window then shares.
std::unique_ptr<MainWindow> StartProgram(MainWindowServices services);

}  // namespace tamsel::gui
