// The updater: started by the program as <program directory>/Update with one argument (see
// UpdatePlan.h). It downloads the update archive, checks and unpacks it into the program
// directory, and offers to start the program again. Before anything else it finishes or undoes
// what an updater killed during its move into place left behind.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <filesystem>
#include <system_error>

#include "core/platform/PosixProcessLauncher.h"
#include "updater/InterruptedUpdate.h"
#include "updater/UpdatePlan.h"
#include "updater/UpdaterMessageBox.h"
#include "updater/UpdaterWindow.h"

namespace {

// The program directory is this executable's own.
std::filesystem::path ProgramDirectory() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

}  // namespace

int main(int argc, char* argv[]) {
    tamsel::updater::RecoverInterruptedUpdates(ProgramDirectory());
    // The argument's raw bytes, before QApplication decodes the command line as UTF-8 (which
    // would turn the GBK "空" of older callers into replacement characters).
    const auto plan = tamsel::updater::UpdatePlanFromCommandLine(argc, argv);
    QApplication app(argc, argv);
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    if (!plan) {
        tamsel::updater::ShowUpdaterMessage(
            nullptr, QMessageBox::Critical, QStringLiteral("更新程序"),
            QStringLiteral("更新参数不正确。更新程序由快递查询小助手启动，"
                           "参数为：更新包地址,说明页地址,空"),
            QMessageBox::Ok);
        return 2;
    }

    tamsel::platform::PosixProcessLauncher launcher;
    tamsel::updater::UpdaterWindow* window = nullptr;
    tamsel::updater::UpdaterWindow::Prompts prompts{
        .offerRestart =
            [&window](const QString& text) {
                return tamsel::updater::ShowUpdaterMessage(
                           window, QMessageBox::Question, QStringLiteral("更新完成"), text,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
            },
        .tell =
            [&window](const QString& title, const QString& text) {
                tamsel::updater::ShowUpdaterMessage(window, QMessageBox::Warning, title, text,
                                                    QMessageBox::Ok);
            },
        .restart =
            [&launcher](const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) {
                launcher.StartDetached(program, arguments, std::chrono::milliseconds(1000));
            },
    };
    tamsel::updater::UpdaterWindow updater(*plan, ProgramDirectory(), std::move(prompts));
    window = &updater;
    QObject::connect(&updater, &tamsel::updater::UpdaterWindow::finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
    updater.show();
    updater.Start();
    return QApplication::exec();
}
