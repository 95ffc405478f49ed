#include "gui/app/MainMenus.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <array>

namespace tamsel::gui {
namespace {

struct ToolbarButton {
    const char16_t* caption;  // nullptr for a separator
    QStyle::StandardPixmap icon;
};

// In index order; the indexes are what ToolbarCommandOf maps.
constexpr std::array<ToolbarButton, kToolbarButtonCount> kToolbarButtons = {{
    {nullptr, QStyle::SP_CustomBase},
    {u"添加单号", QStyle::SP_FileDialogNewFolder},
    {u"删除选中", QStyle::SP_TrashIcon},
    {u"全选", QStyle::SP_DialogApplyButton},
    {u"全不选", QStyle::SP_DialogResetButton},
    {nullptr, QStyle::SP_CustomBase},
    {u"高级设置", QStyle::SP_FileDialogDetailedView},
    {u"常用设置", QStyle::SP_FileDialogListView},
    {nullptr, QStyle::SP_CustomBase},
    {u"留言反馈", QStyle::SP_DialogHelpButton},
    {u"关于程序", QStyle::SP_MessageBoxInformation},
    {nullptr, QStyle::SP_CustomBase},
    {u"退出系统", QStyle::SP_DialogCloseButton},
    {nullptr, QStyle::SP_CustomBase},
}};

}  // namespace

MainMenus::MainMenus(QMainWindow& window, QToolBar& toolbar, Dispatcher dispatch)
    : QObject(&window), dispatch_(std::move(dispatch)) {
    BuildMenuBar(window);
    BuildToolbar(toolbar);
    BuildTrayMenu();
    BuildHistoryMenu();
}

MainMenus::~MainMenus() {
    delete trayMenu_;
    delete historyMenu_;
}

void MainMenus::AddItem(QMenu& menu, const QString& caption, Command command) {
    QAction* action = menu.addAction(caption);
    connect(action, &QAction::triggered, this, [this, command] { dispatch_(command); });
}

void MainMenus::BuildMenuBar(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    // The leading blanks of the top-level captions are part of the design.
    QMenu* file = bar->addMenu(QStringLiteral("  文件(&A)"));
    AddItem(*file, QStringLiteral("打开(&O)"), Command::Nothing);
    AddItem(*file, QStringLiteral("退出(&E)"), Command::Exit);

    QMenu* settings = bar->addMenu(QStringLiteral("  设置(&S)"));
    AddItem(*settings, QStringLiteral("常用配置(&C)"), Command::ShortcutSettings);

    QMenu* help = bar->addMenu(QStringLiteral("  帮助(&H)"));
    AddItem(*help, QStringLiteral("意见反馈(&B)"), Command::Feedback);
    AddItem(*help, QStringLiteral("关于程序(&A)"), Command::About);
}

void MainMenus::BuildToolbar(QToolBar& toolbar) {
    // Pictures only, with the caption as tooltip: captions under the pictures would run
    // under the company picker at the toolbar's right end.
    toolbar.setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar.setIconSize(QSize(24, 24));
    for (const ToolbarButton& button : kToolbarButtons) {
        if (button.caption == nullptr) {
            toolbar.addSeparator();
        } else {
            toolbar.addAction(toolbar.style()->standardIcon(button.icon),
                              QString::fromUtf16(button.caption));
        }
    }
    connect(&toolbar, &QToolBar::actionTriggered, this, [this, &toolbar](QAction* action) {
        ToolbarClicked(int(toolbar.actions().indexOf(action)));
    });
}

void MainMenus::BuildTrayMenu() {
    // No parent: a pop-up of its own, deleted with this object.
    trayMenu_ = new QMenu(QStringLiteral("  托盘"));
    trayMenu_->setObjectName(QStringLiteral("托盘菜单"));
    AddItem(*trayMenu_, QStringLiteral("关于(&A)"), Command::About);
    trayMenu_->addSeparator();
    AddItem(*trayMenu_, QStringLiteral("显示(&X)"), Command::ShowWindow);
    AddItem(*trayMenu_, QStringLiteral("退出(&E)"), Command::Exit);
}

void MainMenus::BuildHistoryMenu() {
    historyMenu_ = new QMenu;
    historyMenu_->setObjectName(QStringLiteral("历史菜单"));
    AddItem(*historyMenu_, QStringLiteral("添加单号"), Command::AddNumber);
    AddItem(*historyMenu_, QStringLiteral("删除选中"), Command::DeleteChecked);
    historyMenu_->addSeparator();
    AddItem(*historyMenu_, QStringLiteral("全选"), Command::CheckAll);
    AddItem(*historyMenu_, QStringLiteral("全不选"), Command::UncheckAll);
}

void MainMenus::ToolbarClicked(int index) {
    dispatch_(ToolbarCommandOf(index));
}

}  // namespace tamsel::gui
