/*
 * Builds the main window with StartUpTiming::AtStart while the remote configuration is fetched. It
 * then either discards the window and ends the program, or starts the window and shows it.
 */
#include "gui/app/ProgramStart.h"

#include "core/settings/RemoteConfig.h"
#include "gui/app/TrayController.h"

namespace tamsel::gui {

std::unique_ptr<MainWindow> StartProgram(MainWindowServices services) {
    // The fetch and the window's making overlap: the reply comes while the controls are built.
    settings::RemoteConfigFetch fetch(services.vendorBase, services.cookies, services.fetchHelper);
    // Copied out first, because services is moved into the window and cannot be used afterwards.
    platform::MessageBoxes& messageBoxes = services.messageBoxes;
    platform::EventLoop& eventLoop = services.eventLoop;
    const std::function<void(int)> endProgram = services.endProgram;
    const bool inTray = services.startInTray;
    auto window =
        std::make_unique<MainWindow>(std::move(services), MainWindow::StartUpTiming::AtStart);
    settings::RemoteConfig config = fetch.Finish(eventLoop);
    if (!settings::IsUsable(config)) {
        // The hidden window is destroyed before the message, so only the message is seen.
        window.reset();
        messageBoxes.Show(settings::NetworkFailureMessage());
        endProgram(0);
        return nullptr;
    }
    window->Start(std::move(config));
    if (inTray) {
        window->Tray().StartInTray();
    } else {
        window->show();
    }
    return window;
}

}  // namespace tamsel::gui
