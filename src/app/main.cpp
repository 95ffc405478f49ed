// The program entry: builds the real services and the main window, and runs the event loop.

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Deployment.h"
#include "core/history/HistoryStore.h"
#include "core/platform/RegistryHive.h"
#include "gui/app/MainWindow.h"
#include "gui/common/QtEventLoop.h"
#include "gui/common/QtMessageBoxes.h"
#include "gui/common/QtShell.h"
#include "gui/webpane/WebPaneHost.h"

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

// Chromium refuses to run as root without its sandbox switched off.
void AllowBrowserAsRoot() {
    if (geteuid() != 0) {
        return;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--no-sandbox --disable-gpu"));
}

}  // namespace

int main(int argc, char* argv[]) {
    AllowBrowserAsRoot();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The window hides in the tray; only the exit confirmation ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The windows speak Chinese, so Qt's own texts (message-box buttons) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    tamsel::gui::QtMessageBoxes messageBoxes;
    tamsel::gui::QtShell shell;
    tamsel::gui::QtEventLoop eventLoop;
    const std::filesystem::path programDir = ProgramDirectory();
    tamsel::history::HistoryStore historyStore(programDir);
    tamsel::gui::MainWindow window({
        .messageBoxes = messageBoxes,
        .shell = shell,
        .eventLoop = eventLoop,
        .programDir = programDir,
        .historyStore = historyStore,
        .vendorBase = tamsel::deployment::kVendorBaseUrl,
        .remoteConfig = {},
        .endProgram = [](int code) { QCoreApplication::exit(code); },
        .makeTrayIcon = [] { return std::make_unique<tamsel::gui::QtTrayIcon>(); },
        .makeWebPane = [](QWidget* parent) -> QWidget* {
            return new tamsel::gui::WebPaneHost(parent);
        },
        .registryHive =
            tamsel::platform::UserHivePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
    });
    window.show();
    return QApplication::exec();
}
