#include "gui/app/ProgramStart.h"

#include "core/settings/RemoteConfig.h"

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
    auto window = std::make_unique<MainWindow>(std::move(services));
    window->show();
    return window;
}

}  // namespace tamsel::gui
