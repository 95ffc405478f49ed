#include "gui/app/MainMenus.h"

#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <array>

namespace tamsel::gui {
namespace {

struct ToolbarButton {
    const char16_t* caption;  // nullptr for a separator
    const char* themeName;    // the desktop theme's picture for it; nullptr when none fits
    const char* ownPicture;   // ours, under :/icons/toolbar/
};

// In index order; the indexes are what ToolbarCommandOf maps.
constexpr std::array<ToolbarButton, kToolbarButtonCount> kToolbarButtons = {{
    {nullptr, nullptr, nullptr},
    {u"添加单号", "list-add", "add-number"},
    {u"删除选中", "edit-delete", "delete-checked"},
    {u"全选", "edit-select-all", "check-all"},
    {u"全不选", nullptr, "uncheck-all"},
    {nullptr, nullptr, nullptr},
    {u"高级设置", "preferences-system", "advanced-settings"},
    {u"常用设置", "emblem-favorite", "shortcut-settings"},
    {nullptr, nullptr, nullptr},
    {u"留言反馈", "mail-message-new", "feedback"},
    {u"关于程序", "help-about", "about"},
    {nullptr, nullptr, nullptr},
    {u"退出系统", "application-exit", "exit"},
    {nullptr, nullptr, nullptr},
}};

// The desktop theme's picture where it has one that can be drawn, else ours.
QIcon PictureOf(const ToolbarButton& button) {
    if (button.themeName != nullptr) {
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(button.themeName));
        if (!themed.isNull() && !themed.pixmap(16, 16).isNull()) {
            return themed;
        }
    }
    const QString base =
        QStringLiteral(":/icons/toolbar/") + QString::fromLatin1(button.ownPicture);
    QIcon own;
    own.addFile(base + QStringLiteral("-16.png"), QSize(16, 16));
    own.addFile(base + QStringLiteral("-32.png"), QSize(32, 32));
    return own;
}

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
    QMenu* file = fileMenu_ = bar->addMenu(QStringLiteral("  文件(&A)"));
    AddItem(*file, QStringLiteral("打开(&O)"), Command::Nothing);
    AddItem(*file, QStringLiteral("查找(&F)"), Command::Find);
    // Anywhere in the window, as the item stands in its menu bar.
    file->actions().back()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    file->addSeparator();
    AddItem(*file, QStringLiteral("导出历史记录…"), Command::ExportHistory);
    AddItem(*file, QStringLiteral("导入历史记录…"), Command::ImportHistory);
    file->addSeparator();
    AddItem(*file, QStringLiteral("退出(&E)"), Command::Exit);

    QMenu* settings = settingsMenu_ = bar->addMenu(QStringLiteral("  设置(&S)"));
    AddItem(*settings, QStringLiteral("常用配置(&C)"), Command::ShortcutSettings);

    QMenu* help = bar->addMenu(QStringLiteral("  帮助(&H)"));
    AddItem(*help, QStringLiteral("意见反馈(&B)"), Command::Feedback);
    AddItem(*help, QStringLiteral("关于程序(&A)"), Command::About);
}

void MainMenus::BuildToolbar(QToolBar& toolbar) {
    // Captions beside small pictures; FitToolbarCaptions drops the captions that would run
    // under the company picker at the toolbar's right end. The caption is the tooltip too.
    toolbar.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar.setIconSize(QSize(16, 16));
    for (const ToolbarButton& button : kToolbarButtons) {
        if (button.caption == nullptr) {
            toolbar.addSeparator();
        } else {
            toolbar.addAction(PictureOf(button), QString::fromUtf16(button.caption));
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
