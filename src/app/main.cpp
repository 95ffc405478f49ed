// The program entry: finds the program's files, makes sure it is the only copy on them, builds
// the real services, starts the program (the remote configuration, then the main window) and
// runs the event loop.
//
// One option: --vendor URL, the vendor's web server for this run in place of the build's
// default (tests and demos point it at a demo vendor service on another port).

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Deployment.h"
#include "core/history/store/HistoryStore.h"
#include "core/platform/InstanceLock.h"
#include "core/platform/PosixProcessLauncher.h"
#include "core/platform/RegistryHive.h"
#include "core/settings/ProgramFiles.h"
#include "core/web/CookieJar.h"
#include "gui/app/ProgramStart.h"
#include "gui/app/SingleInstance.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/common/QtText.h"
#include "gui/common/XpStyle.h"
#include "gui/webpane/BrowserEngine.h"
#include "gui/webpane/WebPaneHost.h"
#include "updater/UpdaterImage.h"

namespace {

// The vendor address of this run: --vendor, else the build's default. No trailing "/".
std::string VendorBase(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tamsel快递查询小助手"));
    parser.addHelpOption();
    const QCommandLineOption vendor(QStringLiteral("vendor"),
                                    QStringLiteral("本次运行使用的厂商服务器地址（默认 %1）")
                                        .arg(QString::fromUtf8(tamsel::deployment::kVendorBaseUrl)),
                                    QStringLiteral("URL"));
    parser.addOption(vendor);
    parser.process(app);
    std::string base = parser.isSet(vendor) ? parser.value(vendor).toStdString()
                                            : std::string(tamsel::deployment::kVendorBaseUrl);
    while (base.ends_with('/')) {
        base.pop_back();
    }
    return base;
}

}  // namespace

int main(int argc, char* argv[]) {
    tamsel::gui::PrepareBrowserEngine();
    QApplication app(argc, argv);
    // Every window draws its buttons and frames so, the message boxes before the main window
    // too.
    tamsel::gui::UseXpStyle();
    // The window hides in the tray; only the exit confirmation ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows speak Chinese, so Qt's own texts (message-box buttons) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    const std::string vendorBase = VendorBase(app);

    tamsel::gui::QtMessageBoxes messageBoxes;
    const std::filesystem::path programDir = tamsel::settings::ExecutableFolder();
    const tamsel::settings::ProgramFiles files = tamsel::settings::LocateProgramFiles(
        programDir, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (files.directory.empty()) {
        tamsel::platform::Message message;
        message.text = tamsel::gui::ToGbk(
            QStringLiteral("找不到保存历史记录的文件夹：请设置 HOME 或 XDG_DATA_HOME。"));
        message.icon = tamsel::platform::MessageIcon::Error;
        messageBoxes.Show(message);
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

    tamsel::gui::QtShell shell;
    tamsel::gui::QtEventLoop eventLoop;
    tamsel::history::HistoryStore historyStore(files.directory);
    tamsel::platform::PosixProcessLauncher launcher;
    tamsel::web::CookieJar cookies;
    std::unique_ptr<tamsel::gui::MainWindow> window;
    instance.OnShowRequest([&window] {
        if (window) {  // none yet while the configuration is fetched: it shows anyway
            window->Dispatch(tamsel::gui::Command::ShowWindow);
        }
    });
    window = tamsel::gui::StartProgram({
        .messageBoxes = messageBoxes,
        .shell = shell,
        .eventLoop = eventLoop,
        .programDir = files.directory,
        .historyStore = historyStore,
        .vendorBase = vendorBase,
        .remoteConfig = {},
        .endProgram = [](int code) { QCoreApplication::exit(code); },
        .makeTrayIcon = [] { return std::make_unique<tamsel::gui::QtTrayIcon>(); },
        .makeWebPane = [](QWidget* parent) -> QWidget* {
            return new tamsel::gui::WebPaneHost(parent);
        },
        .processLauncher = &launcher,
        .updaterImage = tamsel::updater::UpdaterImage(),
        .cookies = cookies,
        .updateRoute = tamsel::settings::UpdateRouteOf(files),
        .registryHive =
            tamsel::platform::UserHivePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
    });
    if (!window) {
        return 0;  // no usable remote configuration: the message has been shown
    }
    return QApplication::exec();
}
