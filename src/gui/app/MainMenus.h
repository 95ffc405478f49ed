#pragma once
// The menu bar, the toolbar's buttons and the tray's pop-up menu of the main window. Every
// item reports its Command to one dispatcher; the toolbar goes through its button index.

#include <QObject>
#include <functional>

#include "gui/app/Commands.h"

class QMainWindow;
class QMenu;
class QToolBar;

namespace tamsel::gui {

class MainMenus final : public QObject {
    Q_OBJECT
  public:
    using Dispatcher = std::function<void(Command)>;

    // Fills the window's menu bar and `toolbar`; makes the tray menu.
    MainMenus(QMainWindow& window, QToolBar& toolbar, Dispatcher dispatch);
    ~MainMenus() override;

    // "  托盘": "关于(&A)", separator, "显示(&X)", "退出(&E)"; not in the menu bar.
    QMenu* TrayMenu() const { return trayMenu_; }
    // The history list's menu: "添加单号", "删除选中", "全选", "全不选", as in the toolbar.
    QMenu* HistoryMenu() const { return historyMenu_; }
    // The menu bar's "  文件(&A)" and "  设置(&S)", for the items other parts of the window add.
    QMenu* FileMenu() const { return fileMenu_; }
    QMenu* SettingsMenu() const { return settingsMenu_; }

    // The toolbar's click: its 0-based button index, separators counted.
    void ToolbarClicked(int index);

  private:
    void BuildMenuBar(QMainWindow& window);
    void BuildToolbar(QToolBar& toolbar);
    void BuildTrayMenu();
    void BuildHistoryMenu();
    void AddItem(QMenu& menu, const QString& caption, Command command);

    Dispatcher dispatch_;
    QMenu* trayMenu_ = nullptr;
    QMenu* historyMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
};

}  // namespace tamsel::gui
