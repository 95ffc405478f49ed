/*
 * Builds the main window in a fixed order: the form, then the menus and toolbar that report to
 * Dispatch, the tray, the company controls, the history list with its transfer and find helpers,
 * the tracking query and the parcel watch. The company controls and the history list share one
 * worker pool. The start-up runs either in the constructor or later from Start, once the remote
 * configuration is in services_. Dispatch is the one switch from a Command to the part that
 * handles it. Closing the window goes to the exit confirmation, and minimising it goes to the
 * tray.
 */
#include "gui/app/MainWindow.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>

#include "Deployment.h"
#include "core/settings/RemoteConfig.h"
#include "core/settings/UpdateCheck.h"
#include "gui/app/AboutDialog.h"
#include "gui/app/CompanyControls.h"
#include "gui/app/ContactLinks.h"
#include "gui/app/ExitConfirmation.h"
#include "gui/app/HistoryFind.h"
#include "gui/app/HistoryListController.h"
#include "gui/app/HistoryTransfer.h"
#include "gui/app/MainForm.h"
#include "gui/app/MainMenus.h"
#include "gui/app/MainTexts.h"
#include "gui/app/PopupMenus.h"
#include "gui/app/ToolbarLayout.h"
#include "gui/app/TrayController.h"
#include "gui/app/UpdateCheckWorker.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/FormLayout.h"
#include "gui/common/QtText.h"
#include "gui/history/HistoryFailure.h"
#include "gui/settings/ShortcutSettingsDialog.h"
#include "gui/tracking/QueryController.h"
#include "gui/watch/ParcelWatch.h"
#include "gui/webpane/WebPanes.h"

// Outside any namespace, as Qt's resource initialiser must be.
static void InitResources() {
    Q_INIT_RESOURCE(tamsel);
}

namespace tamsel::gui {

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : MainWindow(std::move(services), StartUpTiming::AtOnce, parent) {}

MainWindow::MainWindow(MainWindowServices services, StartUpTiming timing, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      workers_(std::make_unique<WorkerPool>()) {
    // Registers the compiled-in resources before the window icon below is loaded from a resource
    // path.
    InitResources();
    setObjectName(QStringLiteral("MainWindow"));
    // Version() and the update check's current version both read this title back, so its form
    // matters.
    setWindowTitle(QStringLiteral("Tamsel快递查询小助手 V") +
                   QString::fromLatin1(deployment::kVersion));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tamsel.png")));
    FixWindowSize(*this, QSize(736, 547), /*minimisable=*/true);
    move(50, 50);  // the outer frame, as the dialogs'

    form_ = new MainForm(services_.makeWebPane, this);
    setCentralWidget(form_);
    // The menus must exist before the toolbar captions are fitted and before the tray and history
    // list take their menus; every item they make comes back through Dispatch.
    menus_ = new MainMenus(*this, *form_->toolbar, [this](Command command) { Dispatch(command); });
    // Nothing under the company picker's labels; a small gap before them.
    FitToolbarCaptions(*form_->toolbar, form_->companyCountLabel->x() - 4);
    tray_ = new TrayController(services_.makeTrayIcon(), *this, menus_->TrayMenu());
    PopUpOnRightRelease(*form_->historyList->viewport(), *menus_->HistoryMenu());
    // Companies and history get the shared worker pool; transfer and find take history_, so they
    // must come after it.
    companies_ = new CompanyControls(*form_, *workers_, this);
    history_ = new HistoryListController(services_.historyStore, *form_, *workers_,
                                         services_.messageBoxes, services_.eventLoop, this);
    transfer_ = new HistoryTransfer(services_.historyStore, *history_, services_.fileDialogs,
                                    services_.messageBoxes, this);
    find_ = new HistoryFind(*form_, *history_, this);
    // A journal left beside restored history files is set aside by whichever operation finds
    // it, often the start-up reload on a worker: the user hears of it on this thread.
    TellSetAsideJournals(
        services_.historyStore, services_.messageBoxes,
        [pool = workers_.get()](std::function<void()> show) { pool->PostToUi(std::move(show)); });
    // 按钮_查询, and Enter in the number box that presses it, run the tracking query.
    new QueryController({services_.messageBoxes, services_.eventLoop, services_.historyStore,
                         services_.cookies, services_.remoteConfig},
                        *form_, *history_, this);
    // 全部刷新, 自动刷新 and the notices of changes.
    watch_ = new ParcelWatch(*this, services_);

    // With AtStart the window stays idle until Start brings the remote configuration.
    if (timing == StartUpTiming::AtOnce) {
        StartUp();
    }
}

// Replaces the configuration the services carried, so LatestVersion and the update check see the
// fetched one.
void MainWindow::Start(std::vector<text::Text> remoteConfig) {
    services_.remoteConfig = std::move(remoteConfig);
    StartUp();
}

MainWindow::~MainWindow() {
    // Stops the pool first so no worker is still running, then clears the store's set-aside
    // handler, which posts through the pool that is now gone.
    workers_.reset();
    services_.historyStore.SetSetAsideHandler({});
    // The tray icon goes before the menu it pops up.
    delete tray_;
}

QString MainWindow::Version() const {
    const QString title = windowTitle();
    // A title ending in "V1.2" gives "1.2"; a title without any "V" gives an empty string.
    const qsizetype v = title.lastIndexOf(QLatin1Char('V'));
    return v < 0 ? QString() : title.mid(v + 1);
}

text::Text MainWindow::LatestVersion() const {
    return services_.remoteConfig.empty() ? text::Text() : services_.remoteConfig.front();
}

// Without a usable configuration only the update check is skipped; the web panes take the tray's
// advert timer, which exists because the constructor made the tray.
void MainWindow::StartUp() {
    // Worker 1: the update check, with the remote configuration StartProgram fetched.
    if (settings::IsUsable(services_.remoteConfig)) {
        StartUpdateCheck();
    }
    tray_->ShowIcon();
    StartWebPanes(*this, form_->webPane, tray_->AdvertTimer(),
                  {services_.vendorBase, services_.registryHive, services_.eventLoop,
                   services_.browserPanes});
    history_->EnsureFilesThenReload();
    watch_->Start();
    companies_->StartCompanyFill();
    companies_->StartCaptionLoad(services_.programDir);
}

// The current version comes from the title converted to GBK, and the latest from item 1 of the
// remote configuration; the other fields hand over the contact address, the vendor base, the
// program directory and the means to run the updater and end the program.
void MainWindow::StartUpdateCheck() {
    gui::StartUpdateCheck(*workers_,
                          {
                              .currentVersion = settings::CurrentVersionOf(ToGbk(windowTitle())),
                              .latestVersion = LatestVersion(),
                              .contactEmail = deployment::kContactEmail,
                              .vendorBase = services_.vendorBase,
                              .programDir = services_.programDir,
                              .messageBoxes = services_.messageBoxes,
                              .historyStore = services_.historyStore,
                              .launcher = services_.processLauncher,
                              .updaterImage = services_.updaterImage,
                              .endProgram = services_.endProgram,
                              .route = services_.updateRoute,
                          });
}

// Every Command has a case and there is no default; Nothing is ignored, and each other value goes
// to exactly one handler.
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
        case Command::ExportHistory:
            transfer_->Export();
            break;
        case Command::ImportHistory:
            transfer_->Import();
            break;
        case Command::Find:
            find_->Open();
            break;
    }
}

// Returns the shared confirmation's answer: true when the program is ending, false when the user
// declined.
bool MainWindow::ConfirmExit() {
    return gui::ConfirmExit(services_.messageBoxes, services_.endProgram);
}

// The frame's close button asks the same question as the Exit item; ignoring the event keeps the
// window open.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (ConfirmExit()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    // The base class handles the change first; a minimise then hands the window to the tray.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        tray_->MinimiseToTray();
    }
}

void MainWindow::ShowAbout() {
    // The version line shows what the vendor calls the latest version, not the title's.
    AboutDialog about(ToQString(LatestVersion()), services_.programDir, services_.shell, this);
    about.exec();
}

void MainWindow::ShowAdvancedSettingsMessage() {
    // Only the text is set; every other field keeps platform::Message's default.
    platform::Message message;
    message.text = texts::kAdvancedSettingsText;
    services_.messageBoxes.Show(message);
}

void MainWindow::OpenShortcutSettings() {
    ShortcutSettingsDialog settings(services_.programDir, services_.messageBoxes, this);
    settings.exec();
    // Captions are applied only when the dialog saved them; cancelling leaves the buttons as they
    // were.
    if (settings.savedCaptions()) {
        companies_->SetShortcutCaptions(*settings.savedCaptions());
    }
}

void MainWindow::OpenFeedbackLink() {
    services_.shell.OpenLink(FeedbackMailLink());
}

}  // namespace tamsel::gui
