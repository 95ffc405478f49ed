#include "gui/app/ProgramStart.h"

#include "core/settings/RemoteConfig.h"
#include "gui/app/TrayController.h"

namespace tamsel::gui {

std::unique_ptr<MainWindow> StartProgram(MainWindowServices services) {
    settings::RemoteConfig config =
        settings::FetchRemoteConfig(services.vendorBase, services.cookies, services.eventLoop);
    if (!settings::IsUsable(config)) {
        services.messageBoxes.Show(settings::NetworkFailureMessage());
        services.endProgram(0);
        return nullptr;
    }
    services.remoteConfig = std::move(config);
    const bool inTray = services.startInTray;
    auto window = std::make_unique<MainWindow>(std::move(services));
    if (inTray) {
        window->Tray().StartInTray();
    } else {
        window->show();
    }
    return window;
}

}  // namespace tamsel::gui
