// The program entry: reads the command line, finds the program's files, makes sure it is the
// only copy on them, builds the real services, starts the program (the main window, built
// while the remote configuration is fetched) and runs the event loop. The options are in
// gui/app/CommandLine.h.

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Deployment.h"
#include "core/history/store/HistoryStore.h"
#include "core/platform/HelperProcess.h"
#include "core/platform/InstanceLock.h"
#include "core/platform/PosixProcessLauncher.h"
#include "core/platform/RegistryHive.h"
#include "core/settings/Autostart.h"
#include "core/settings/DemoVendor.h"
#include "core/settings/ProgramFiles.h"
#include "core/settings/ProgramParts.h"
#include "core/watch/WatchStateFile.h"
#include "core/web/CookieJar.h"
#include "gui/app/CommandLine.h"
#include "gui/app/ProgramStart.h"
#include "gui/app/SingleInstance.h"
#include "gui/common/FontConfigWarmUp.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtFileDialogs.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/common/QtText.h"
#include "gui/common/QtTranslations.h"
#include "gui/common/XpStyle.h"
#include "gui/webpane/BrowserModule.h"
#include "gui/webpane/WebPaneHost.h"
#include "updater/InterruptedUpdate.h"
#include "updater/UpdaterImage.h"

namespace {

// A message box with `text` (UTF-16), for the failures before the main window.
void Tell(tamsel::platform::MessageBoxes& boxes, const QString& text) {
    tamsel::platform::Message message;
    message.text = tamsel::gui::ToGbk(text);
    message.icon = tamsel::platform::MessageIcon::Error;
    boxes.Show(message);
}

}  // namespace

int main(int argc, char* argv[]) {
    // An update killed while it moved its files into place is finished or undone first.
    tamsel::updater::RecoverInterruptedUpdates(tamsel::settings::ExecutableFolder());
    // The fonts are set up meanwhile on another thread; the window's first text needs them.
    tamsel::gui::FontConfigWarmUp fonts;
    QApplication app(argc, argv);
    // Every window draws its buttons and frames so, the message boxes before the main window
    // too.
    tamsel::gui::UseXpStyle();
    // The window hides in the tray; only the exit confirmation ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows speak Chinese, so Qt's own texts (menus, standard buttons) do too.
    tamsel::gui::InstallQtTranslations(app);

    const tamsel::gui::CommandLine options = tamsel::gui::ReadCommandLine(app.arguments());
    if (options.help || !options.error.isEmpty()) {
        const QString text = options.help ? tamsel::gui::HelpText() : options.error + u'\n';
        std::fputs(text.toLocal8Bit().constData(), options.help ? stdout : stderr);
        return options.help ? 0 : 2;
    }

    tamsel::gui::QtMessageBoxes messageBoxes;
    tamsel::gui::QtFileDialogs fileDialogs;
    const std::filesystem::path programDir = tamsel::settings::ExecutableFolder();
    const tamsel::settings::ProgramFiles files = tamsel::settings::LocateProgramFiles(
        programDir, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (files.directory.empty()) {
        Tell(messageBoxes,
             QStringLiteral("找不到保存历史记录的文件夹：请设置 HOME 或 XDG_DATA_HOME。"));
        return 1;
    }

    // A later start on the same files shows the running copy's window and ends here, before
    // anything is fetched, started or shown.
    tamsel::gui::SingleInstance instance(tamsel::platform::InstanceSocketPath(
        std::getenv("XDG_RUNTIME_DIR"), ::getuid(), files.directory));
    if (instance.Claim() == tamsel::gui::SingleInstance::Role::HandedOver) {
        return 0;
    }
    if (!instance.Detail().empty()) {
        std::fprintf(stderr, "tamsel: running without the one-copy check: %s\n",
                     instance.Detail().c_str());
    }
    // A failure here shows as the history's own failure message at start-up.
    if (const auto prepared = tamsel::settings::PrepareProgramFiles(
            files, tamsel::settings::DefaultConfigOf(programDir));
        !prepared.ok) {
        std::fprintf(stderr, "tamsel: %s\n", prepared.detail.c_str());
    }

    std::string vendorBase = options.vendor.value_or(tamsel::deployment::kVendorBaseUrl);
    // Declared before the window, so that it stops after the window has gone.
    tamsel::platform::HelperProcess demoService;
    if (options.demo) {
        const auto demo = tamsel::settings::StartDemoVendor(programDir, demoService);
        if (!demo.ok) {
            Tell(messageBoxes, QStringLiteral("演示厂商服务无法启动：%1")
                                   .arg(QString::fromStdString(demo.detail)));
            return 1;
        }
        vendorBase = demo.vendorBase;
    }

    tamsel::gui::QtShell shell;
    tamsel::gui::QtEventLoop eventLoop;
    tamsel::history::HistoryStore historyStore(files.directory);
    tamsel::platform::PosixProcessLauncher launcher;
    tamsel::web::CookieJar cookies;
    // The web panes' browsers, loaded once the window has been shown; it outlives the window.
    tamsel::gui::BrowserModule browser(
        tamsel::settings::BrowserModuleFile(programDir), [](const std::string& problem) {
            std::fprintf(stderr, "tamsel: no web pages in the panes: %s\n", problem.c_str());
        });
    std::unique_ptr<tamsel::gui::MainWindow> window;
    std::error_code ignoredError;  // no program path: 开机自动启动 stays disabled
    instance.OnShowRequest([&window] {
        if (window) {  // none yet while the configuration is fetched: it shows anyway
            window->Dispatch(tamsel::gui::Command::ShowWindow);
        }
    });
    fonts.Wait();  // ready before the window measures its first text, so read only once
    window = tamsel::gui::StartProgram({
        .messageBoxes = messageBoxes,
        .shell = shell,
        .eventLoop = eventLoop,
        .programDir = files.directory,
        .historyStore = historyStore,
        .vendorBase = vendorBase,
        .fetchHelper = tamsel::settings::FetchHelperFile(programDir).value_or(""),
        .remoteConfig = {},
        .endProgram = [](int code) { QCoreApplication::exit(code); },
        .makeTrayIcon = [] { return std::make_unique<tamsel::gui::QtTrayIcon>(); },
        .makeWebPane = [](QWidget* parent) -> QWidget* {
            return new tamsel::gui::WebPaneHost(parent);
        },
        .browserPanes = [&browser] { return browser.Panes(); },
        .processLauncher = &launcher,
        .updaterImage = tamsel::updater::UpdaterImage(),
        .cookies = cookies,
        .fileDialogs = fileDialogs,
        .updateRoute = tamsel::settings::UpdateRouteOf(files),
        .registryHive =
            tamsel::platform::UserHivePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
        .startInTray = options.tray,
        .watch =
            {
                .stateFile = tamsel::watch::WatchStatePath(std::getenv("XDG_STATE_HOME"),
                                                           std::getenv("HOME")),
                .autostartEntry = tamsel::settings::AutostartEntryPath(
                    std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                .programPath = std::filesystem::read_symlink("/proc/self/exe", ignoredError),
            },
    });
    if (!window) {
        return 0;  // no usable remote configuration: the message has been shown
    }
    const int code = QApplication::exec();
    // Requests still on their way (a refresh of 全部刷新, the update check) are aborted at once,
    // so that the window's workers end now instead of at the request's time-out.
    cookies.Close(std::chrono::seconds(2));
    window.reset();
    return code;
}
