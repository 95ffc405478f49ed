// The program entry: builds the real services, starts the program (the remote configuration,
// then the main window) and runs the event loop.
//
// One option: --vendor URL, the vendor's web server for this run in place of the build's
// default (tests and demos point it at a demo vendor service on another port).

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Deployment.h"
#include "core/history/store/HistoryStore.h"
#include "core/platform/PosixProcessLauncher.h"
#include "core/platform/RegistryHive.h"
#include "core/web/CookieJar.h"
#include "gui/app/ProgramStart.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtFileDialogs.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/common/XpStyle.h"
#include "gui/webpane/BrowserEngine.h"
#include "gui/webpane/WebPaneHost.h"
#include "updater/InterruptedUpdate.h"
#include "updater/UpdaterImage.h"

namespace {

// The program's files live next to its executable.
std::filesystem::path ProgramDirectory() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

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
    // An update killed while it moved its files into place is finished or undone first.
    tamsel::updater::RecoverInterruptedUpdates(ProgramDirectory());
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
    tamsel::gui::QtFileDialogs fileDialogs;
    tamsel::gui::QtShell shell;
    tamsel::gui::QtEventLoop eventLoop;
    const std::filesystem::path programDir = ProgramDirectory();
    tamsel::history::HistoryStore historyStore(programDir);
    tamsel::platform::PosixProcessLauncher launcher;
    tamsel::web::CookieJar cookies;
    auto window = tamsel::gui::StartProgram({
        .messageBoxes = messageBoxes,
        .shell = shell,
        .eventLoop = eventLoop,
        .programDir = programDir,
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
        .fileDialogs = fileDialogs,
        .registryHive =
            tamsel::platform::UserHivePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
    });
    if (!window) {
        return 0;  // no usable remote configuration: the message has been shown
    }
    return QApplication::exec();
}
