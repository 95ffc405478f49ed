#pragma once
// The main window "Tamsel快递查询小助手 V1.2": it puts together the form, the menus and
// toolbar, the tray, the history list and the start-up workers, and routes the commands.

#include <QMainWindow>
#include <memory>

#include "gui/app/Commands.h"
#include "gui/app/MainWindowServices.h"

namespace tamsel::gui {

class CompanyControls;
class HistoryFind;
class HistoryListController;
class HistoryTransfer;
class MainForm;
class MainMenus;
class ParcelWatch;
class TrayController;
class WorkerPool;

class MainWindow final : public QMainWindow {
    Q_OBJECT
  public:
    // When the start-up (the workers, the tray icon, the web pane's page) begins.
    enum class StartUpTiming {
        AtOnce,   // in the constructor, with the services' remote configuration
        AtStart,  // at Start(): the window is built while the configuration is fetched
    };

    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    MainWindow(MainWindowServices services, StartUpTiming timing, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The program's own version: the text after the last "V" of the title.
    QString Version() const;
    // Item 1 of the remote configuration: the latest version (GBK), empty without one.
    text::Text LatestVersion() const;

    // Runs the start-up of a window built with StartUpTiming::AtStart, once, with the remote
    // configuration that arrived meanwhile.
    void Start(std::vector<text::Text> remoteConfig);

    void Dispatch(Command command);
    // Asks before ending; true when the program is ending.
    bool ConfirmExit();

    MainForm& Form() { return *form_; }
    MainMenus& Menus() { return *menus_; }
    TrayController& Tray() { return *tray_; }
    WorkerPool& Workers() { return *workers_; }
    HistoryListController& History() { return *history_; }
    HistoryFind& Find() { return *find_; }
    CompanyControls& Companies() { return *companies_; }
    ParcelWatch& Watch() { return *watch_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void StartUp();
    void StartUpdateCheck();
    void ShowAbout();
    void ShowAdvancedSettingsMessage();
    void OpenFeedbackLink();
    void OpenShortcutSettings();

    MainWindowServices services_;
    MainForm* form_;
    MainMenus* menus_;
    TrayController* tray_;
    CompanyControls* companies_;
    HistoryListController* history_;
    HistoryTransfer* transfer_;
    HistoryFind* find_;
    ParcelWatch* watch_;
    // Last member: destroyed first, so no worker runs while the rest goes.
    std::unique_ptr<WorkerPool> workers_;
};

}  // namespace tamsel::gui
