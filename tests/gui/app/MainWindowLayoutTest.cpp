// The main window's controls, menus and toolbar as designed.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "gui/app/HistoryFind.h"
#include "gui/app/HistoryFindBar.h"
#include "gui/app/MainMenus.h"
#include "gui/app/ToolbarLayout.h"

namespace tamsel::test {
namespace {

// The fixture adds nothing of its own; the tests use MainWindowFixture's Open(), window, Form()
// and Find<T>() as they are. Tests that build a MainForm by hand use plain TEST instead.
class MainWindowLayoutTest : public MainWindowFixture {};

// Returns what the control shows as its caption. A QGroupBox has no "text" property, so its
// title() is used. Any other widget gives its "text" property as a string, which is an empty
// string when the widget has no such property, so such a widget can only match an empty expected
// caption.
QString CaptionOf(const QWidget& widget) {
    if (const auto* box = qobject_cast<const QGroupBox*>(&widget)) {
        return box->title();
    }
    return widget.property("text").toString();
}

// One row of the design: the object name to look up, the exact meta-object class name the widget
// must report, its geometry, and an optional caption and parent name.
struct ControlCase {
    const char16_t* name;
    const char* className;
    QRect geometry;           // relative to its parent
    const char16_t* caption;  // nullptr: no caption to check
    const char16_t* parent;   // nullptr: the client area
};

// Both the placement test and the find-bar test walk this table. Rows naming the group box as
// parent give coordinates inside it: the first shortcut button at (13, 24) in a box placed at (2,
// 46) lies at (15, 70) in the client area.
const ControlCase kControls[] = {
    {u"工具条1", "QToolBar", {0, 0, 730, 44}, nullptr, nullptr},
    {u"标签_支持快递", "QLabel", {448, 8, 61, 13}, nullptr, nullptr},  // filled at start-up
    {u"组合框_快递公司", "QComboBox", {518, 4, 146, 20}, nullptr, nullptr},
    {u"标签1", "QLabel", {448, 27, 61, 13}, u"单号：", nullptr},
    {u"编辑框_快递单号", "QLineEdit", {518, 25, 146, 18}, u"", nullptr},
    {u"按钮_查询", "QPushButton", {665, 3, 61, 40}, u"查  询", nullptr},
    {u"分组框1", "QGroupBox", {2, 46, 164, 111}, u"常用快递", nullptr},
    {u"超级按钮_常用1", "tamsel::gui::ShortcutButton", {13, 24, 40, 30}, nullptr, u"分组框1"},
    {u"超级按钮_常用2", "tamsel::gui::ShortcutButton", {60, 24, 40, 30}, nullptr, u"分组框1"},
    {u"超级按钮_常用3", "tamsel::gui::ShortcutButton", {110, 24, 40, 30}, nullptr, u"分组框1"},
    {u"超级按钮_常用4", "tamsel::gui::ShortcutButton", {13, 69, 40, 30}, nullptr, u"分组框1"},
    {u"超级按钮_常用5", "tamsel::gui::ShortcutButton", {60, 69, 40, 30}, nullptr, u"分组框1"},
    {u"超级按钮_常用6", "tamsel::gui::ShortcutButton", {110, 69, 40, 30}, nullptr, u"分组框1"},
    {u"选择列表框_历史记录", "QListWidget", {2, 159, 163, 224}, nullptr, nullptr},
    {u"标签_展开",
     "tamsel::gui::PressableLabel",
     {16, 384, 136, 16},
     u"[点击这里展开列表]",
     nullptr},
    {u"超级列表框_内容", "QTreeWidget", {167, 45, 562, 356}, nullptr, nullptr},
    {u"彗星网页框_ALI", "QWidget", {0, 402, 759, 150}, nullptr, nullptr},
};

// Checks the window's own title, client size, place and icon, and that Version() reports the
// number that ends the title.
TEST_F(MainWindowLayoutTest, WindowHasItsTitleSizeAndPlace) {
    Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tamsel快递查询小助手 V1.2"));
    EXPECT_EQ(window->size(), QSize(736, 547));
    // The outer frame stands at (50, 50), the client area inside it.
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(50, 50));
    // For a top-level widget pos() is the position of the outer frame, so it must equal
    // frameGeometry().topLeft() and both expectations hold together.
    EXPECT_EQ(window->pos(), QPoint(50, 50));
    EXPECT_EQ(window->Version(), QStringLiteral("1.2"));
    EXPECT_FALSE(window->windowIcon().isNull());
}

// For each row, SCOPED_TRACE puts the control's name on every failure inside the loop body.
// ASSERT_NE ends the test at the first missing control instead of dereferencing null. The class
// name is compared with EXPECT_STREQ because className() is a const char*, so contents are
// compared rather than pointers.
TEST_F(MainWindowLayoutTest, EveryControlStandsAtItsDesignPlaceWithItsCaption) {
    Open();
    for (const ControlCase& c : kControls) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        auto* widget = Find<QWidget>(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.className);
        EXPECT_EQ(widget->geometry(), c.geometry);
        // A row without a parent name must be a direct child of the client area Form(). Otherwise
        // the parent is looked up by name, so a misspelt parent name yields null and fails the
        // comparison.
        const QWidget* expectedParent =
            c.parent == nullptr ? &Form() : Find<QWidget>(QString::fromUtf16(c.parent));
        EXPECT_EQ(widget->parentWidget(), expectedParent);
        if (c.caption != nullptr) {
            EXPECT_EQ(CaptionOf(*widget), QString::fromUtf16(c.caption));
        }
    }
}

// The find bar of the history list shows only when asked for, and once closed it leaves every
// control where the design puts it.
TEST_F(MainWindowLayoutTest, TheFindBarChangesNothingWhileItIsClosed) {
    Open();
    // Runs the same table check before and after the find bar is used. An ASSERT inside this
    // lambda returns only from the lambda, so a missing control ends that one check, not the whole
    // test. The bar must be hidden both as a widget and by the form's own IsFindBarShown().
    const auto expectDesignPlaces = [this] {
        for (const ControlCase& c : kControls) {
            SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
            const auto* widget = Find<QWidget>(QString::fromUtf16(c.name));
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->geometry(), c.geometry);
            EXPECT_TRUE(widget->isVisible());
        }
        EXPECT_FALSE(Form().findBar->isVisible());
        EXPECT_FALSE(Form().IsFindBarShown());
    };
    expectDesignPlaces();
    window->Dispatch(gui::Command::Find);
    ASSERT_TRUE(Form().findBar->isVisible());
    // While the bar shows, the history list must have left its design rectangle, the table's row
    // for it. This proves the bar takes its space from the list.
    EXPECT_NE(Form().historyList->geometry(), QRect(2, 159, 163, 224));
    // Closing through the find object itself, not another dispatch, must put every control back.
    window->Find().Close();
    expectDesignPlaces();
    // Opened over the expanded list and closed again.
    QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
    window->Dispatch(gui::Command::Find);
    window->Find().Close();
    QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
    expectDesignPlaces();
}

// The first argument builds the web pane for the given parent, here a bare QWidget, and the form
// has no parent window. Without start-up, the count label, the empty company box, the six shortcut
// captions and the editable box are exactly as designed.
TEST(MainFormTest, DesignCaptionsStandUntilTheStartUpReplacesThem) {
    gui::MainForm form([](QWidget* parent) { return new QWidget(parent); }, nullptr);
    EXPECT_EQ(form.companyCountLabel->text(), QStringLiteral("快递："));
    EXPECT_EQ(form.companyBox->count(), 0);
    const QStringList captions = {QStringLiteral("顺丰"),   QStringLiteral("圆通"),
                                  QStringLiteral("韵达"),   QStringLiteral("中通"),
                                  QStringLiteral("宅急送"), QStringLiteral("申通")};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.shortcutButtons[std::size_t(i)]->text(), captions[i]);
    }
    EXPECT_TRUE(form.companyBox->isEditable());
}

// The company box is at (518, 4, 146, 20), so its center (590, 13) lies inside the toolbar's
// 730x44 area. childAt there must give the box or a child of it, such as an editable combo box's
// line edit, not the toolbar.
TEST_F(MainWindowLayoutTest, ControlsOverTheToolbarAreNotHiddenByIt) {
    Open();
    // The toolbar spans the whole width; the company picker stands on top of its right end.
    QWidget* hit = Form().childAt(Form().companyBox->geometry().center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == Form().companyBox || Form().companyBox->isAncestorOf(hit));
    // And no toolbar button reaches under the labels at its right.
    for (QAction* action : Form().toolbar->actions()) {
        QWidget* button = Form().toolbar->widgetForAction(action);
        // ASSERT_NE stops the test on an action the toolbar shows no widget for.
        ASSERT_NE(button, nullptr);
        EXPECT_LE(button->geometry().right(), Form().companyCountLabel->x())
            << action->text().toStdString();
    }
}

// Column 0 holds a hidden ID, column 1 the time at a fixed 160 pixels, and column 2 the rest of
// the width.
TEST_F(MainWindowLayoutTest, TraceListHasItsThreeColumns) {
    Open();
    QTreeWidget* list = Form().traceList;
    ASSERT_EQ(list->columnCount(), 3);
    const QTreeWidgetItem* header = list->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("ID"));
    EXPECT_EQ(header->text(1), QStringLiteral("跟踪时间"));
    EXPECT_EQ(header->text(2), QStringLiteral("到达站"));
    EXPECT_TRUE(list->isColumnHidden(0));
    EXPECT_EQ(list->columnWidth(1), 160);
    // "到达站" takes the rest of the width: at least its design width of 390.
    EXPECT_GE(list->columnWidth(2), 390);
    // The two visible columns together must fill the viewport exactly, neither leaving a gap nor
    // overflowing it.
    EXPECT_EQ(list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
}

// However many rows, and so whether or not the vertical scroll bar takes its share of the
// width, the last column ends at the list's right edge: no horizontal scroll bar for the few
// pixels the design's column widths would overflow by.
TEST_F(MainWindowLayoutTest, TraceListNeedsNoHorizontalScrollBar) {
    Open();
    QTreeWidget* list = Form().traceList;
    // Zero and three rows fit without a vertical scroll bar, while forty overflow the list's
    // 356-pixel height, which is the case where the viewport narrows.
    for (const int rows : {0, 3, 40}) {
        SCOPED_TRACE(rows);
        list->clear();
        for (int i = 0; i < rows; ++i) {
            // Each item is created with the list as parent, which owns it; the next round's
            // clear() deletes it.
            new QTreeWidgetItem(list,
                                {QString::number(i + 1), QStringLiteral("2024-05-02 08:56:05"),
                                 QStringLiteral("快件已到达【望江市航空枢纽】")});
        }
        // The list lays its rows out a moment later, as it does for the user.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return list->verticalScrollBar()->isVisible() == (rows == 40); }));
        // After the vertical bar appears, the viewport shrinks. Processing events lets that resize
        // reach the columns before the widths are checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // A zero maximum means there is no horizontal range at all, not just a bar hidden by its
        // policy.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(list->columnWidth(1), 160);
        EXPECT_EQ(list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
    }
}

// Separators in a menu carry no text, so each empty QString in the expected lists stands for one.
// The leading spaces in the top-level titles are part of the text.
TEST_F(MainWindowLayoutTest, MenuBarCarriesTheDesignedMenus) {
    Open();
    const QList<QAction*> top = window->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    const std::vector<std::pair<QString, QStringList>> expected = {
        {QStringLiteral("  文件(&A)"),
         {QStringLiteral("打开(&O)"), QStringLiteral("查找(&F)"), QStringLiteral("全部刷新"),
          QString(), QStringLiteral("导出历史记录…"), QStringLiteral("导入历史记录…"), QString(),
          QStringLiteral("退出(&E)")}},
        {QStringLiteral("  设置(&S)"),
         {QStringLiteral("常用配置(&C)"), QString(), QStringLiteral("自动刷新"),
          QStringLiteral("开机自动启动")}},
        {QStringLiteral("  帮助(&H)"),
         {QStringLiteral("意见反馈(&B)"), QStringLiteral("关于程序(&A)")}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(top[qsizetype(i)]->text(), expected[i].first);
        QStringList items;
        for (QAction* item : top[qsizetype(i)]->menu()->actions()) {
            items.append(item->text());
        }
        EXPECT_EQ(items, expected[i].second);
    }
}

TEST_F(MainWindowLayoutTest, TrayMenuIsTheTrayIconsMenuAndNotInTheMenuBar) {
    Open();
    QMenu* menu = window->Menus().TrayMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(tray.menuRequest) << "the tray icon pops it up";
    EXPECT_EQ(menu->title(), QStringLiteral("  托盘"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[0]->text(), QStringLiteral("关于(&A)"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("显示(&X)"));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), QStringLiteral("全部刷新"));
    EXPECT_EQ(items[5]->text(), QStringLiteral("自动刷新"));
    EXPECT_TRUE(items[6]->isSeparator());
    EXPECT_EQ(items[7]->text(), QStringLiteral("退出(&E)"));
    // The tray menu is compared by pointer with every menu-bar menu, so it must be a separate
    // QMenu and not a shared one.
    for (QAction* top : window->menuBar()->actions()) {
        EXPECT_NE(top->menu(), menu);
    }
}

// Fourteen toolbar indexes, with separators at 0, 5, 8, 11 and 13. gui::IsToolbarSeparator must
// agree index by index, so index-based handling such as ToolbarClicked(7) finds the eighth action,
// the second after the separator at 5.
TEST_F(MainWindowLayoutTest, ToolbarHasFourteenIndexesWithTheSeparatorsInPlace) {
    Open();
    const QList<QAction*> actions = Form().toolbar->actions();
    ASSERT_EQ(actions.size(), 14);
    const std::vector<QString> captions = {
        {},
        QStringLiteral("添加单号"),
        QStringLiteral("删除选中"),
        QStringLiteral("全选"),
        QStringLiteral("全不选"),
        {},
        QStringLiteral("高级设置"),
        QStringLiteral("常用设置"),
        {},
        QStringLiteral("留言反馈"),
        QStringLiteral("关于程序"),
        {},
        QStringLiteral("退出系统"),
        {},
    };
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        // An empty expected caption marks a separator, and it must match both the action and
        // IsToolbarSeparator.
        EXPECT_EQ(actions[i]->isSeparator(), captions[std::size_t(i)].isEmpty());
        EXPECT_EQ(actions[i]->isSeparator(), gui::IsToolbarSeparator(i));
        if (!actions[i]->isSeparator()) {
            EXPECT_EQ(actions[i]->text(), captions[std::size_t(i)]);
        }
    }
}

// Each round sets the application font before Open(), so the window is laid out at that size.
// window.reset() ends each round so that the next Open() builds a new window, and the original
// font is put back after the loop.
TEST_F(MainWindowLayoutTest, ToolbarButtonsShowPicturesAndCaptionsLeftOfTheCompanyPicker) {
    // At the desktop's font and at one and a half times it (a 1.5x scaled desktop).
    const QFont normal = QApplication::font();
    struct Size {
        double scale;
        int leastCaptioned;
    };
    // Each entry pairs a font scale with the least number of buttons that must still show a
    // caption: four at the desktop size, two at one and a half times it.
    for (const Size size : {Size{1.0, 4}, Size{1.5, 2}}) {
        const double scale = size.scale;
        SCOPED_TRACE(scale);
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * scale);
        QApplication::setFont(font);
        Open();
        QToolBar* toolbar = Form().toolbar;
        int captioned = 0;
        bool captionsEnded = false;
        int right = 0;
        for (QAction* action : toolbar->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            SCOPED_TRACE(action->text().toStdString());
            auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_FALSE(button->icon().pixmap(16, 16).isNull());
            EXPECT_EQ(button->toolTip(), action->text()) << "every button keeps its tooltip";
            // A button either shows its caption beside the picture or only the picture. Once one
            // button drops its caption, no later one may have it: for C C C C I I I I,
            // captionsEnded turns true at the fifth button and captioned stays 4.
            const bool withCaption = button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
            EXPECT_TRUE(withCaption || button->toolButtonStyle() == Qt::ToolButtonIconOnly);
            EXPECT_FALSE(withCaption && captionsEnded) << "captions run from the left";
            captionsEnded = captionsEnded || !withCaption;
            captioned += withCaption ? 1 : 0;
            EXPECT_TRUE(button->isVisible());
            // right collects the largest inclusive right edge among the buttons.
            right = std::max(right, button->geometry().right());
        }
        EXPECT_LT(right, Form().companyCountLabel->x()) << "nothing under the company picker";
        // ToolbarButtonsRight is compared with the exclusive edge right + 1, allowing 2 pixels
        // either way: a last edge of 439 accepts values from 438 to 442.
        EXPECT_NEAR(gui::ToolbarButtonsRight(*toolbar), right + 1, 2) << "the fit counts right";
        // At the desktop's font the history list's four buttons keep their captions.
        EXPECT_GE(captioned, size.leastCaptioned);
        window.reset();
    }
    QApplication::setFont(normal);
}

// Return in the number box must emit the query button's clicked exactly once, and the button must
// stay enabled afterwards.
TEST_F(MainWindowLayoutTest, EnterInTheNumberBoxPressesTheQueryButton) {
    Open();
    QSignalSpy clicks(Form().queryButton, &QPushButton::clicked);
    QTest::keyClick(Form().numberBox, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(Form().queryButton->isEnabled());
}

// Key presses only move focus in the active window, so the test waits for activation first.
// Starting at the company box, each Tab goes from the current focus widget to the next expected
// stop.
TEST_F(MainWindowLayoutTest, TabGoesThroughTheControlsInReadingOrder) {
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Form().companyBox->setFocus();
    std::vector<QWidget*> expected = {Form().numberBox, Form().queryButton};
    for (QPushButton* button : Form().shortcutButtons) {
        expected.push_back(button);
    }
    expected.push_back(Form().historyList);
    expected.push_back(Form().traceList);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// The factory makes a pane that asks for strong focus and has a child line edit named "part". This
// stands in for a view that wants the keyboard.
TEST(MainFormTest, TheWebPaneIsNoTabStopButTakesAClick) {
    // A pane that wants the keyboard, as a browser view does, with a part of its own.
    QWidget window;
    QWidget* pane = nullptr;
    gui::MainForm form(
        [&pane](QWidget* parent) {
            pane = new QWidget(parent);
            pane->setFocusPolicy(Qt::StrongFocus);
            (new QLineEdit(pane))->setObjectName(QStringLiteral("part"));
            return pane;
        },
        &window);
    ASSERT_NE(pane, nullptr);
    // A part that a page adds later.
    auto* later = new QLineEdit(pane);
    later->setObjectName(QStringLiteral("later"));
    // Events posted when `later` was added are delivered before the window shows, so they have
    // been handled before the checks.
    QCoreApplication::sendPostedEvents();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<QWidget*> parts = {pane};
    for (QWidget* part : pane->findChildren<QWidget*>()) {
        parts.push_back(part);
    }
    // Three widgets: the pane, "part" and "later".
    ASSERT_EQ(parts.size(), 3u);
    for (QWidget* part : parts) {
        SCOPED_TRACE(part->objectName().toStdString());
        // StrongFocus includes both tab and click focus; none of the three may keep the tab bit.
        EXPECT_FALSE(part->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_TRUE(later->focusPolicy() & Qt::ClickFocus) << "a click still gives the keyboard";
    form.companyBox->setFocus();
    // Forty presses go round the focus chain more than once, so a pane reached anywhere in the
    // cycle would be caught.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_FALSE(focus == pane || pane->isAncestorOf(focus))
            << focus->objectName().toStdString();
    }
}

// Clicking the label widens the list to 280 pixels, keeping its top-left and height, and swaps the
// label's text. A second click restores both.
TEST_F(MainWindowLayoutTest, ExpandLabelTogglesTheHistoryListWidth) {
    Open();
    QListWidget* list = Form().historyList;
    const QRect collapsed = list->geometry();
    QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
    EXPECT_EQ(Form().expandLabel->text(), QStringLiteral("[点击这里还原列表]"));
    EXPECT_EQ(list->geometry(), QRect(collapsed.topLeft(), QSize(280, collapsed.height())));
    EXPECT_TRUE(Form().IsHistoryListExpanded());
    // The expanded list lies over the trace list, not under it.
    EXPECT_EQ(Form().childAt(QPoint(250, 200)), list->viewport());

    QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
    EXPECT_EQ(Form().expandLabel->text(), QStringLiteral("[点击这里展开列表]"));
    EXPECT_EQ(list->geometry(), collapsed);
    EXPECT_FALSE(Form().IsHistoryListExpanded());
}

TEST_F(MainWindowLayoutTest, RightButtonOnTheExpandLabelChangesNothing) {
    Open();
    // Only the left button toggles; after a right click the list keeps its design width of 163 and
    // the label keeps its text.
    QTest::mouseClick(Form().expandLabel, Qt::RightButton);
    EXPECT_EQ(Form().expandLabel->text(), QStringLiteral("[点击这里展开列表]"));
    EXPECT_EQ(Form().historyList->width(), 163);
}

}  // namespace
}  // namespace tamsel::test
