// Which history entry is the current one, and what the window shows for it: focus alone never
// makes an entry current (a click, the arrow keys or Space do), and a rebuild of the list keeps
// the record that was current, wherever it stands now.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "HistoryListFixture.h"
#include "ModalDialogs.h"
#include "gui/app/HistoryListController.h"
#include "gui/common/QtText.h"

namespace tamsel::test {
namespace {

// What the window shows: the number box, the company box, and the trace list's rows as
// "time|description".
struct Shown {
    QString number;
    QString company;
    QStringList trace;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{" << shown.number.toStdString() << ", " << shown.company.toStdString() << ", ["
         << shown.trace.join(QStringLiteral("; ")).toStdString() << "]}";
}

// The third record of StoreFour, as the window shows it when it is current.
const Shown kThird = {
    QStringLiteral("1003"), QStringLiteral("Y-韵达"), {QStringLiteral("2024-03-03 14:20|已揽收")}};

class CurrentEntryTest : public HistoryListFixture {
  public:
    // Opens the window and gives it the keyboard, as the user's window has it.
    void OpenActive() {
        Open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The user works in another window for a while and comes back: the keyboard returns to the
    // control that had it.
    void LeaveAndComeBack() {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        other.hide();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Presses `key` (Tab or Shift+Tab) in the focused control until `target` has the focus;
    // false when it never comes.
    static bool PressUntilFocused(QWidget* target, Qt::Key key) {
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        return QApplication::focusWidget() == target;
    }

    // The user puts a company into the company box and types a number into the number box.
    void TypeNumberAndCompany(const QString& number, const QString& company) {
        Form().companyBox->setEditText(company);
        Form().numberBox->setFocus();
        Form().numberBox->selectAll();
        QTest::keyClicks(Form().numberBox, number);
    }

    Shown WindowShows() {
        Shown shown{Form().numberBox->text(), Form().companyBox->currentText(), {}};
        const QTreeWidget* trace = Form().traceList;
        for (int i = 0; i < trace->topLevelItemCount(); ++i) {
            shown.trace.append(trace->topLevelItem(i)->text(1) + QLatin1Char('|') +
                               trace->topLevelItem(i)->text(2));
        }
        return shown;
    }

    // The selected entries' rows.
    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        for (const QListWidgetItem* item : Form().historyList->selectedItems()) {
            rows.push_back(Form().historyList->row(item));
        }
        return rows;
    }

    int RowOf(const QString& number) {
        const std::vector<text::Text> numbers = window->History().Numbers();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (gui::ToQString(numbers[i]) == number) {
                return int(i);
            }
        }
        return -1;
    }
};

TEST_F(CurrentEntryTest, TabbingThroughTheListChangesNothingTheUserTyped) {
    StoreFour();
    OpenActive();
    TypeNumberAndCompany(QStringLiteral("268800000001"), QStringLiteral("S-申通"));
    const Shown typed = WindowShows();
    ASSERT_EQ(typed, (Shown{QStringLiteral("268800000001"), QStringLiteral("S-申通"), {}}));

    ASSERT_TRUE(PressUntilFocused(Form().historyList, Qt::Key_Tab));
    EXPECT_EQ(WindowShows(), typed);
    EXPECT_TRUE(SelectedRows().empty());
    // On through the trace list, and back again to the number box.
    ASSERT_TRUE(PressUntilFocused(Form().traceList, Qt::Key_Tab));
    ASSERT_TRUE(PressUntilFocused(Form().numberBox, Qt::Key_Backtab));
    EXPECT_EQ(WindowShows(), typed);
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Checks(), std::vector<Qt::CheckState>(4, Qt::Unchecked));
}

TEST_F(CurrentEntryTest, AClickTheArrowKeysOrSpaceMakeAnEntryCurrent) {
    struct Case {
        const char* name;
        std::function<void(CurrentEntryTest&)> act;
        int row;  // the entry that becomes current
        Shown shown;
    };
    const auto tabInAndPress = [](Qt::Key key) {
        return [key](CurrentEntryTest& t) {
            ASSERT_TRUE(PressUntilFocused(t.Form().historyList, Qt::Key_Tab));
            QTest::keyClick(t.Form().historyList, key);
        };
    };
    const Shown first = {
        QStringLiteral("1001"),
        QStringLiteral("S-顺丰"),
        {QStringLiteral("2024-03-01 09:12|已收取快件"), QStringLiteral("2024-03-01 18:40|到达广州"),
         QStringLiteral("2024-03-02 10:05|已签收,签收人是：前台")}};
    const Shown second = {QStringLiteral("1002"), QStringLiteral("Y-圆通"), {}};
    const Shown fourth = {QStringLiteral("1004"), QStringLiteral("Z-中通"), {}};
    const Case cases[] = {
        {"a click", [](CurrentEntryTest& t) { t.Select(2); }, 2, kThird},
        // Tabbing in puts the keyboard's mark on the first entry without making it current;
        // the keys move from there.
        {"Space", tabInAndPress(Qt::Key_Space), 0, first},
        {"down arrow", tabInAndPress(Qt::Key_Down), 1, second},
        {"End", tabInAndPress(Qt::Key_End), 3, fourth},
    };
    StoreFour();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenActive();
        TypeNumberAndCompany(QStringLiteral("268800000001"), QStringLiteral("S-申通"));
        c.act(*this);
        EXPECT_EQ(SelectedRows(), std::vector<int>{c.row});
        EXPECT_EQ(Form().historyList->currentRow(), c.row);
        EXPECT_EQ(WindowShows(), c.shown);
        window.reset();
    }
}

TEST_F(CurrentEntryTest, SpaceAlsoTicksTheEntrysBox) {
    StoreFour();
    OpenActive();
    ASSERT_TRUE(PressUntilFocused(Form().historyList, Qt::Key_Tab));
    QTest::keyClick(Form().historyList, Qt::Key_Space);
    EXPECT_EQ(Checks(), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Unchecked,
                                                     Qt::Unchecked}));
    QTest::keyClick(Form().historyList, Qt::Key_Space);
    EXPECT_EQ(Checks(), std::vector<Qt::CheckState>(4, Qt::Unchecked));
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
}

// Every way the list is rebuilt: the entry of 1003 stays current and selected, and the window
// keeps showing it.
TEST_F(CurrentEntryTest, ARebuildKeepsTheCurrentRecordWhereverItStandsNow) {
    struct Case {
        const char* name;
        std::function<void(CurrentEntryTest&)> change;
        QString entry;  // 1003's entry text afterwards
    };
    const Case cases[] = {
        {"its remark saved",
         [](CurrentEntryTest& t) {
             OnNextModalDialog([](QDialog& dialog) {
                 dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_备注内容"))
                     ->setText(QStringLiteral("给爸爸"));
                 QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮_确定")),
                                   Qt::LeftButton);
             });
             t.DoubleClick(2);
         },
         QStringLiteral("给爸爸(未签收)-1003-韵达")},
        {"an entry before it deleted",
         [](CurrentEntryTest& t) {
             t.Form().historyList->item(0)->setCheckState(Qt::Checked);
             t.window->Menus().ToolbarClicked(2);
         },
         QStringLiteral("给妈妈(未签收)-1003-韵达")},
        {"a number added",
         [](CurrentEntryTest& t) {
             OnNextModalDialog([](QDialog& dialog) {
                 dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_增加单号"))
                     ->setText(QStringLiteral("9988"));
                 QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮1_确定")),
                                   Qt::LeftButton);
             });
             t.window->Menus().ToolbarClicked(1);
         },
         QStringLiteral("给妈妈(未签收)-1003-韵达")},
        {"another copy of the program changed the history",
         [](CurrentEntryTest& t) {
             history::HistoryStore other(t.dir.path());
             other.DeleteCheckedEntries({"1002"}, nullptr);
             other.AddHistoryRecord("1003", G("韵达"), {}, {}, G("第二个"));
             t.window->History().RequestReload();
         },
         QStringLiteral("给妈妈(未签收)-1003-韵达")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFour();
        OpenActive();
        Select(2);
        ASSERT_EQ(WindowShows(), kThird);

        c.change(*this);
        Settle();
        LeaveAndComeBack();
        ASSERT_EQ(QApplication::focusWidget(), Form().historyList);
        const int row = RowOf(QStringLiteral("1003"));
        ASSERT_GE(row, 0);
        EXPECT_EQ(Form().historyList->item(row)->text(), c.entry);
        EXPECT_EQ(SelectedRows(), std::vector<int>{row});
        EXPECT_EQ(Form().historyList->currentRow(), row);
        EXPECT_EQ(WindowShows(), kThird);
        EXPECT_EQ(window->History().Entries(), StoredEntries());

        window.reset();
        std::filesystem::remove(dir / "Date.edb");
        std::filesystem::remove(dir / "Date.edt");
    }
}

TEST_F(CurrentEntryTest, WhenTheCurrentRecordIsGoneNoEntryIsCurrentAndTheTypedTextsStay) {
    StoreFour();
    OpenActive();
    Select(2);
    // The user begins another number, and meanwhile another copy of the program deletes 1003.
    TypeNumberAndCompany(QStringLiteral("55"), QStringLiteral("Z-中通"));
    const Shown typed = {QStringLiteral("55"), QStringLiteral("Z-中通"), kThird.trace};
    ASSERT_EQ(WindowShows(), typed);
    history::HistoryStore other(dir.path());
    other.DeleteCheckedEntries({"1003"}, nullptr);
    window->History().RequestReload();
    Settle();

    ASSERT_EQ(Form().historyList->count(), 3);
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Form().historyList->currentRow(), -1);
    EXPECT_EQ(WindowShows(), typed);
    // Nor does the keyboard coming into the list change that.
    ASSERT_TRUE(PressUntilFocused(Form().historyList, Qt::Key_Tab));
    EXPECT_EQ(WindowShows(), typed);
    EXPECT_TRUE(SelectedRows().empty());
}

TEST_F(CurrentEntryTest, ARebuildKeepsTheListScrolledWhereItWas) {
    for (int i = 0; i < 40; ++i) {
        StoreRecord(std::to_string(2000 + i), G("圆通"));
    }
    OpenActive();
    QListWidget* list = Form().historyList;
    list->scrollToBottom();
    Select(36);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    window->History().RequestReload();
    Settle();
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(SelectedRows(), std::vector<int>{36});
    EXPECT_EQ(Form().numberBox->text(), QStringLiteral("2036"));
}

// One rebuild per added number, whether it reaches the list after the dialog has closed or
// already while it closes; either way the list ends with one entry per record.
TEST_F(CurrentEntryTest, AnAddedNumberReadsTheListOnce) {
    for (const bool rebuildFirst : {false, true}) {
        SCOPED_TRACE(rebuildFirst ? "rebuild while the dialog closes" : "rebuild afterwards");
        StoreFour();
        Open();
        QSignalSpy reads(&window->History(), &gui::HistoryListController::listRead);
        OnNextModalDialog([this, rebuildFirst](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_增加单号"))
                ->setText(QStringLiteral("9988"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮1_确定")),
                              Qt::LeftButton);
            if (rebuildFirst) {
                Settle();
                EXPECT_EQ(Form().historyList->count(), 5);
            }
        });
        window->Menus().ToolbarClicked(1);
        if (rebuildFirst) {
            EXPECT_EQ(window->History().Entries(), StoredEntries()) << "no provisional entry";
        }
        Settle();
        EXPECT_EQ(reads.count(), 1);
        ASSERT_EQ(StoredEntries().size(), 5u);
        EXPECT_EQ(window->History().Entries(), StoredEntries());

        window.reset();
        std::filesystem::remove(dir / "Date.edb");
        std::filesystem::remove(dir / "Date.edt");
    }
}

// The store's rebuild may reach the list before the provisional entry of the record it
// already shows: that entry is then not added.
TEST_F(CurrentEntryTest, AProvisionalEntryAfterTheRebuildAddsNothing) {
    StoreFour();
    Open();
    QSignalSpy reads(&window->History(), &gui::HistoryListController::listRead);
    store.AddHistoryRecord("9988", G("申通"), {}, {}, std::string(history::kDefaultRemark));
    Settle();
    ASSERT_EQ(Form().historyList->count(), 5);
    window->History().AddProvisionalEntry("9988", "9988");
    EXPECT_EQ(window->History().Entries(), StoredEntries());
    Settle();
    EXPECT_EQ(window->History().Entries(), StoredEntries());
    EXPECT_EQ(reads.count(), 1);
}

}  // namespace
}  // namespace tamsel::test
