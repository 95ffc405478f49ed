// Find in the history list: Ctrl+F or 文件 → 查找 opens the bar under the list; typing shows
// only the entries that hold the text; Enter makes the first of them current; Escape or the
// close button bring back the whole list with the same entry current.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "HistoryListFixture.h"
#include "gui/app/HistoryFind.h"
#include "gui/app/HistoryFindBar.h"
#include "gui/app/HistoryListController.h"

namespace tamsel::test {
namespace {

class HistoryFindTest : public HistoryListFixture {
  public:
    // StoreFour, and the window open with the keyboard, as the user's window has it.
    void OpenActiveOverFour() {
        StoreFour();
        Open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    gui::HistoryFindBar* Bar() { return Form().findBar; }
    QLineEdit* FindBox() { return Find<QLineEdit>(QStringLiteral("编辑框_查找")); }

    void PressCtrlF() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    }

    // Types into the find box as the user does: Latin keys one by one, anything else committed
    // by the input method.
    void Type(const QString& text) {
        QLineEdit* box = FindBox();
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(box, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(box, &commit);
            }
        }
    }

    void ClearFindBox() {
        FindBox()->selectAll();
        QTest::keyClick(FindBox(), Qt::Key_Backspace);
    }

    // The numbers of the entries shown, in list order.
    QStringList ShownNumbers() {
        QStringList numbers;
        QListWidget* list = Form().historyList;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->isHidden()) {
                numbers.append(list->item(i)->text().section(QLatin1Char('-'), 1, 1));
            }
        }
        return numbers;
    }

    // The selected entry's number; empty when none is selected.
    QString SelectedNumber() {
        const QList<QListWidgetItem*> selected = Form().historyList->selectedItems();
        return selected.isEmpty() ? QString()
                                  : selected.front()->text().section(QLatin1Char('-'), 1, 1);
    }

    // What the window shows: number, company, and the trace's descriptions.
    QStringList WindowShows() {
        QStringList shown = {Form().numberBox->text(), Form().companyBox->currentText()};
        for (int i = 0; i < Form().traceList->topLevelItemCount(); ++i) {
            shown.append(Form().traceList->topLevelItem(i)->text(2));
        }
        return shown;
    }
};

const QStringList kAll = {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"),
                          QStringLiteral("1004")};

TEST_F(HistoryFindTest, CtrlFOpensTheBarUnderTheListWithTheKeyboardInIt) {
    OpenActiveOverFour();
    ASSERT_FALSE(Bar()->isVisible());
    Form().numberBox->setFocus();
    PressCtrlF();
    ASSERT_TRUE(Bar()->isVisible());
    EXPECT_TRUE(window->Find().IsOpen());
    EXPECT_EQ(QApplication::focusWidget(), FindBox());
    // In the list's own place: the list gives up the bar's height, nothing else moves.
    EXPECT_EQ(Form().historyList->geometry(), QRect(2, 159, 163, 202));
    EXPECT_EQ(Bar()->geometry(), QRect(2, 361, 163, 22));
    EXPECT_EQ(Form().expandLabel->geometry(), QRect(16, 384, 136, 16));
    EXPECT_EQ(Form().traceList->geometry(), QRect(167, 45, 562, 356));
    EXPECT_EQ(ShownNumbers(), kAll);
}

TEST_F(HistoryFindTest, TheFileMenuItemOpensTheBarAndShowsItsShortcut) {
    OpenActiveOverFour();
    QMenu* file = window->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    QAction* item = nullptr;
    for (QAction* action : file->actions()) {
        if (action->text() == QStringLiteral("查找(&F)")) {
            item = action;
        }
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    item->trigger();
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), FindBox());
}

TEST_F(HistoryFindTest, TypingShowsOnlyTheEntriesThatHoldTheText) {
    OpenActiveOverFour();
    PressCtrlF();
    const struct {
        const char* why;
        QString typed;
        QStringList shown;
    } cases[] = {
        {"part of every number", QStringLiteral("100"), kAll},
        {"one number", QStringLiteral("1003"), {QStringLiteral("1003")}},
        {"a remark", QStringLiteral("妈妈"), {QStringLiteral("1003")}},
        {"the label of the default remark",
         QStringLiteral("双击"),
         {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1004")}},
        {"a courier's name", QStringLiteral("圆通"), {QStringLiteral("1002")}},
        {"pinyin initials", QStringLiteral("sf"), {QStringLiteral("1001")}},
        {"pinyin initials in capitals", QStringLiteral("YD"), {QStringLiteral("1003")}},
        {"more pinyin initials", QStringLiteral("zt"), {QStringLiteral("1004")}},
        {"a stored trace", QStringLiteral("广州"), {QStringLiteral("1001")}},
        {"a later trace line", QStringLiteral("签收人"), {QStringLiteral("1001")}},
        {"nothing", QStringLiteral("xyz"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Type(c.typed);
        EXPECT_EQ(FindBox()->text(), c.typed);
        EXPECT_EQ(ShownNumbers(), c.shown);
        // Hidden, not removed: every record keeps its entry, and the entries their records.
        EXPECT_EQ(Form().historyList->count(), 4);
        EXPECT_EQ(window->History().Entries(), StoredEntries());
        ClearFindBox();
        EXPECT_EQ(ShownNumbers(), kAll);
    }
}

TEST_F(HistoryFindTest, TheListNarrowsKeystrokeByKeystroke) {
    OpenActiveOverFour();
    PressCtrlF();
    Type(QStringLiteral("1"));
    EXPECT_EQ(ShownNumbers(), kAll);
    Type(QStringLiteral("0"));
    EXPECT_EQ(ShownNumbers(), kAll);
    Type(QStringLiteral("04"));
    EXPECT_EQ(ShownNumbers(), QStringList{QStringLiteral("1004")});
    QTest::keyClick(FindBox(), Qt::Key_Backspace);
    EXPECT_EQ(ShownNumbers(), kAll);
}

TEST_F(HistoryFindTest, EnterMakesTheFirstEntryShownCurrentAndTheWindowShowsIt) {
    OpenActiveOverFour();
    PressCtrlF();
    Type(QStringLiteral("yd"));
    ASSERT_EQ(ShownNumbers(), QStringList{QStringLiteral("1003")});
    QTest::keyClick(FindBox(), Qt::Key_Return);
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1003"));
    EXPECT_EQ(WindowShows(), (QStringList{QStringLiteral("1003"), QStringLiteral("Y-韵达"),
                                          QStringLiteral("已揽收")}));
    // The bar stays, with the keyboard, for the next find.
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), FindBox());

    // The first of several, in list order.
    ClearFindBox();
    Type(QStringLiteral("双击"));
    QTest::keyClick(FindBox(), Qt::Key_Enter);
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1001"));
    EXPECT_EQ(WindowShows().mid(0, 3),
              (QStringList{QStringLiteral("1001"), QStringLiteral("S-顺丰"),
                           QStringLiteral("已收取快件")}));
}

TEST_F(HistoryFindTest, EnterWithNothingFoundChangesNothing) {
    OpenActiveOverFour();
    Select(1);
    const QStringList shown = WindowShows();
    PressCtrlF();
    Type(QStringLiteral("xyz"));
    QTest::keyClick(FindBox(), Qt::Key_Return);
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1002"));
    EXPECT_EQ(WindowShows(), shown);
}

TEST_F(HistoryFindTest, EscapeBringsBackTheWholeListWithTheSameEntryCurrent) {
    OpenActiveOverFour();
    PressCtrlF();
    Type(QStringLiteral("zt"));
    QTest::keyClick(FindBox(), Qt::Key_Return);
    ASSERT_EQ(SelectedNumber(), QStringLiteral("1004"));
    const QStringList shown = WindowShows();

    QTest::keyClick(FindBox(), Qt::Key_Escape);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_FALSE(window->Find().IsOpen());
    EXPECT_EQ(ShownNumbers(), kAll);
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1004"));
    EXPECT_EQ(Form().historyList->currentRow(), 3);
    EXPECT_EQ(WindowShows(), shown);
    EXPECT_EQ(QApplication::focusWidget(), Form().historyList);
    EXPECT_EQ(Form().historyList->geometry(), QRect(2, 159, 163, 224));

    // Opened again, the bar starts empty.
    PressCtrlF();
    EXPECT_TRUE(FindBox()->text().isEmpty());
    EXPECT_EQ(ShownNumbers(), kAll);
}

TEST_F(HistoryFindTest, AnEntryCurrentBeforeTheFindStaysCurrentThoughHidden) {
    OpenActiveOverFour();
    Select(1);  // 1002, 圆通
    const QStringList shown = WindowShows();
    PressCtrlF();
    Type(QStringLiteral("sf"));
    ASSERT_EQ(ShownNumbers(), QStringList{QStringLiteral("1001")});
    // Hiding is no selection: the window still shows 1002.
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1002"));
    EXPECT_EQ(WindowShows(), shown);

    QTest::mouseClick(Find<QToolButton>(QStringLiteral("按钮_关闭查找")), Qt::LeftButton);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(ShownNumbers(), kAll);
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1002"));
    EXPECT_EQ(WindowShows(), shown);
}

TEST_F(HistoryFindTest, ARebuildWhileTheBarIsOpenKeepsTheFilterAndTheCurrentEntry) {
    OpenActiveOverFour();
    PressCtrlF();
    Type(QStringLiteral("zt"));
    QTest::keyClick(FindBox(), Qt::Key_Return);
    ASSERT_EQ(SelectedNumber(), QStringLiteral("1004"));

    // Another 中通 record and another courier's, stored as a query or another copy of the
    // program stores them: the list is rebuilt from the store.
    StoreRecord("1005", G("圆通"));
    StoreRecord("1006", G("中通"), G("2024-03-04 08:00\r\n"), G("已发出\r\n"));
    Settle();
    ASSERT_EQ(Form().historyList->count(), 6);
    EXPECT_EQ(ShownNumbers(), (QStringList{QStringLiteral("1004"), QStringLiteral("1006")}));
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1004"));
    EXPECT_EQ(FindBox()->text(), QStringLiteral("zt"));

    // The new records are found by their texts too.
    ClearFindBox();
    Type(QStringLiteral("已发出"));
    EXPECT_EQ(ShownNumbers(), QStringList{QStringLiteral("1006")});

    QTest::keyClick(FindBox(), Qt::Key_Escape);
    EXPECT_EQ(ShownNumbers().size(), 6);
    EXPECT_EQ(SelectedNumber(), QStringLiteral("1004"));
}

TEST_F(HistoryFindTest, CheckAllAndUncheckAllTouchOnlyTheEntriesShown) {
    OpenActiveOverFour();
    Form().historyList->item(1)->setCheckState(Qt::Checked);  // 1002, before the find
    PressCtrlF();
    Type(QStringLiteral("zt"));
    ASSERT_EQ(ShownNumbers(), QStringList{QStringLiteral("1004")});
    window->Menus().ToolbarClicked(3);  // 全选
    EXPECT_EQ(Checks(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Unchecked,
                                                     Qt::Checked}));
    ClearFindBox();
    Type(QStringLiteral("1002"));
    window->Menus().ToolbarClicked(4);  // 全不选
    EXPECT_EQ(Checks(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked,
                                                     Qt::Checked}));
    // With the bar closed they touch every entry, as ever.
    QTest::keyClick(FindBox(), Qt::Key_Escape);
    window->Menus().ToolbarClicked(3);
    EXPECT_EQ(Checks(), std::vector<Qt::CheckState>(4, Qt::Checked));
}

TEST_F(HistoryFindTest, AfterEscapeTheCurrentEntryIsInView) {
    for (int i = 1; i <= 40; ++i) {
        StoreRecord(std::to_string(2000 + i), G(i == 35 ? "宅急送" : "圆通"));
    }
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    PressCtrlF();
    Type(QStringLiteral("zjs"));
    QTest::keyClick(FindBox(), Qt::Key_Return);
    ASSERT_EQ(SelectedNumber(), QStringLiteral("2035"));

    QTest::keyClick(FindBox(), Qt::Key_Escape);
    ASSERT_EQ(ShownNumbers().size(), 40);
    QListWidget* list = Form().historyList;
    // From top to bottom (the entry is wider than the list).
    const QRect entry = list->visualItemRect(list->item(34));
    EXPECT_GE(entry.top(), 0);
    EXPECT_LE(entry.bottom(), list->viewport()->rect().bottom());
}

TEST_F(HistoryFindTest, TheBarFollowsTheListWhenItIsExpanded) {
    OpenActiveOverFour();
    PressCtrlF();
    QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
    EXPECT_EQ(Form().historyList->geometry(), QRect(2, 159, 280, 202));
    EXPECT_EQ(Bar()->geometry(), QRect(2, 361, 280, 22));
    // Over the trace list, as the expanded list is.
    EXPECT_EQ(Form().childAt(QPoint(250, 370)), FindBox());

    QTest::keyClick(FindBox(), Qt::Key_Escape);
    EXPECT_EQ(Form().historyList->geometry(), QRect(2, 159, 280, 224));
    QTest::mouseClick(Form().expandLabel, Qt::LeftButton);
    EXPECT_EQ(Form().historyList->geometry(), QRect(2, 159, 163, 224));
}

}  // namespace
}  // namespace tamsel::test
