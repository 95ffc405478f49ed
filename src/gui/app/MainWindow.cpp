#include "gui/app/MainWindow.h"

#include <QCloseEvent>
#include <QIcon>

#include "Deployment.h"
#include "gui/app/AboutDialog.h"
#include "gui/app/CompanyControls.h"
#include "gui/app/ContactLinks.h"
#include "gui/app/ExitConfirmation.h"
#include "gui/app/HistoryListController.h"
#include "gui/app/MainForm.h"
#include "gui/app/MainMenus.h"
#include "gui/app/MainTexts.h"
#include "gui/app/TrayController.h"
#include "gui/app/WorkerPool.h"
#include "gui/settings/ShortcutSettingsDialog.h"
#include "gui/webpane/WebPanes.h"

// Outside any namespace, as Qt's resource initialiser must be.
static void InitResources() {
    Q_INIT_RESOURCE(tamsel);
}

namespace tamsel::gui {

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      workers_(std::make_unique<WorkerPool>()) {
    InitResources();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tamsel快递查询小助手 V") +
                   QString::fromLatin1(deployment::kVersion));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tamsel.png")));
    setGeometry(50, 50, 736, 547);

    form_ = new MainForm(services_.makeWebPane, this);
    setCentralWidget(form_);
    menus_ = new MainMenus(*this, *form_->toolbar, [this](Command command) { Dispatch(command); });
    tray_ = new TrayController(services_.makeTrayIcon(), *this, menus_->TrayMenu());
    companies_ = new CompanyControls(*form_, *workers_, this);
    history_ = new HistoryListController(services_.historyStore, *form_, *workers_,
                                         services_.messageBoxes, services_.eventLoop, this);

    StartUp();
}

MainWindow::~MainWindow() {
    workers_.reset();
    // The tray icon goes before the menu it pops up.
    delete tray_;
}

QString MainWindow::Version() const {
    const QString title = windowTitle();
    const qsizetype v = title.lastIndexOf(QLatin1Char('V'));
    return v < 0 ? QString() : title.mid(v + 1);
}

void MainWindow::StartUp() {
    tray_->ShowIcon();
    StartWebPanes(*this, form_->webPane, tray_->AdvertTimer(),
                  {services_.vendorBase, services_.registryHive, services_.eventLoop});
    history_->EnsureFilesThenReload();
    companies_->StartCompanyFill();
    companies_->StartCaptionLoad(services_.programDir);
}

void MainWindow::Dispatch(Command command) {
    switch (command) {
        case Command::Nothing:
            break;
        case Command::AdvancedSettings:
            ShowAdvancedSettingsMessage();
            break;
        case Command::Feedback:
            OpenFeedbackLink();
            break;
        case Command::About:
            ShowAbout();
            break;
        case Command::Exit:
            ConfirmExit();
            break;
        case Command::ShowWindow:
            tray_->RestoreFromTray();
            break;
        case Command::AddNumber:
            history_->AddNumber();
            break;
        case Command::DeleteChecked:
            history_->DeleteChecked();
            break;
        case Command::CheckAll:
            history_->SetAllChecked(true);
            break;
        case Command::UncheckAll:
            history_->SetAllChecked(false);
            break;
        case Command::ShortcutSettings:
            OpenShortcutSettings();
            break;
    }
}

bool MainWindow::ConfirmExit() {
    return gui::ConfirmExit(services_.messageBoxes, services_.endProgram);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ConfirmExit()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        tray_->MinimiseToTray();
    }
}

void MainWindow::ShowAbout() {
    AboutDialog about(Version(), services_.shell, this);
    about.exec();
}

void MainWindow::ShowAdvancedSettingsMessage() {
    platform::Message message;
    message.text = texts::kAdvancedSettingsText;
    services_.messageBoxes.Show(message);
}

void MainWindow::OpenShortcutSettings() {
    ShortcutSettingsDialog settings(services_.programDir, services_.messageBoxes, this);
    settings.exec();
    if (settings.savedCaptions()) {
        companies_->SetShortcutCaptions(*settings.savedCaptions());
    }
}

void MainWindow::OpenFeedbackLink() {
    services_.shell.OpenLink(FeedbackMailLink());
}

}  // namespace tamsel::gui
