// The history list of the main window: loading, selection with the stored trace, delete
// checked, check all and none, the remark dialog and the add-number dialog.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "HistoryListFixture.h"
#include "ModalDialogs.h"
#include "core/tracking/Catalogue.h"
#include "gui/app/HistoryListController.h"
#include "gui/common/QtText.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

using gui::Command;

// An empty subclass that gives these tests their own suite name; HyphenEntriesTest derives from it
// to reuse the same setup.
class HistoryListTest : public HistoryListFixture {};

// No record is stored first, so StoreRecord never calls EnsureHistoryFiles here, and both files
// can only come from the window's start-up.
TEST_F(HistoryListTest, StartUpCreatesTheFilesOfAnEmptyHistory) {
    Open();
    EXPECT_TRUE(std::filesystem::exists(dir / "Date.edb"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Date.edt"));
    EXPECT_EQ(Form().historyList->count(), 0);
}

TEST_F(HistoryListTest, EntriesStandInRecordOrderWithTheirTexts) {
    StoreFour();
    Open();
    // The entry text is remark(status)-number-company, in storage order. Records stored with the
    // default remark show 双击备注. Only the first record, whose trace ends in a signed-for line,
    // shows 已签收.
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("双击备注(已签收)-1001-顺丰"),
                                        QStringLiteral("双击备注(未签收)-1002-圆通"),
                                        QStringLiteral("给妈妈(未签收)-1003-韵达"),
                                        QStringLiteral("双击备注(未签收)-1004-中通")}));
    for (int i = 0; i < Form().historyList->count(); ++i) {
        const QListWidgetItem* item = Form().historyList->item(i);
        // Every entry must be checkable and start unchecked; the delete and check-all tests below
        // rely on that starting state.
        EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(item->checkState(), Qt::Unchecked);
    }
}

TEST_F(HistoryListTest, SelectingAnEntryShowsItsStoredTraceAndFillsNumberAndCompany) {
    StoreFour();
    Open();
    // Select clicks the item's centre in the viewport, so the window's own click handling runs
    // rather than a direct setCurrentRow.
    Select(0);
    EXPECT_EQ(Form().numberBox->text(), QStringLiteral("1001"));
    EXPECT_EQ(Form().companyBox->currentText(),
              gui::ToQString(tracking::CompanyDisplayText(G("顺丰"))));
    EXPECT_EQ(Form().companyBox->currentText(), QStringLiteral("S-顺丰"));
    QTreeWidget* trace = Form().traceList;
    // The stored times text has three CRLF-terminated lines, so three rows are expected. ASSERT
    // stops the test before the loop can read a row that does not exist.
    ASSERT_EQ(trace->topLevelItemCount(), 3);
    const QString rows[3][2] = {
        {QStringLiteral("2024-03-01 09:12"), QStringLiteral("已收取快件")},
        {QStringLiteral("2024-03-01 18:40"), QStringLiteral("到达广州")},
        {QStringLiteral("2024-03-02 10:05"), QStringLiteral("已签收,签收人是：前台")},
    };
    for (int k = 0; k < 3; ++k) {
        const QTreeWidgetItem* row = trace->topLevelItem(k);
        // Column 0 stays blank. The time goes in column 1 and the matching description line in
        // column 2, with the CRLF removed from both.
        EXPECT_EQ(row->text(0), QString());
        EXPECT_EQ(row->text(1), rows[k][0]);
        EXPECT_EQ(row->text(2), rows[k][1]);
    }

    // Another entry replaces the rows: one without a trace leaves the list empty.
    Select(1);
    EXPECT_EQ(Form().numberBox->text(), QStringLiteral("1002"));
    EXPECT_EQ(Form().companyBox->currentText(), QStringLiteral("Y-圆通"));
    // Record 1002 was stored with no trace, so the three rows from 1001 must be removed rather
    // than left in place.
    EXPECT_EQ(trace->topLevelItemCount(), 0);
}

// A "-" in a remark (a date such as 12-25) or in a number makes the entry text split into more
// than three parts; the entry still stands for its record.
class HyphenEntriesTest : public HistoryListTest {
  public:
    // Texts are UTF-8 literals. StoreAll passes company, times, descriptions and remark through G,
    // but the number goes in unchanged; `entry` is compared through QString::fromUtf8.
    struct Record {
        const char* number;
        const char* company;
        const char* times;
        const char* descriptions;
        const char* remark;
        const char* entry;  // as the list shows it
    };
    // Each of the first four rows puts a "-" where splitting on "-" would go wrong: a remark
    // containing one, a date remark, a number containing one, and a remark that is only "-". For
    // example, "12-25生日(未签收)-2002-圆通" splits into four parts, not three. The last row has no
    // hyphen.
    static constexpr Record kRecords[] = {
        {"1001", "顺丰", "t1\r\nt2\r\n", "收件\r\n签收人:前台\r\n", "A-B", "A-B(已签收)-1001-顺丰"},
        {"2002", "圆通", "t\r\n", "运输中\r\n", "12-25生日", "12-25生日(未签收)-2002-圆通"},
        {"12-25", "韵达", "t\r\n", "揽收\r\n", "双击备注", "双击备注(未签收)-12-25-韵达"},
        {"4004", "中通", "", "", "-", "-(未签收)-4004-中通"},
        {"5005", "申通", "", "", "双击备注", "双击备注(未签收)-5005-申通"},
    };

    // Records are stored in array order, which is the order the list shows them in.
    void StoreAll() {
        for (const Record& r : kRecords) {
            StoreRecord(r.number, G(r.company), G(r.times), G(r.descriptions), G(r.remark));
        }
    }
};

TEST_F(HyphenEntriesTest, EntriesKeepTheirTextsAndSelectingOneFillsNumberCompanyAndTrace) {
    StoreAll();
    Open();
    ASSERT_EQ(Form().historyList->count(), 5);
    for (int row = 0; row < 5; ++row) {
        const Record& r = kRecords[row];
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(Form().historyList->item(row)->text(), QString::fromUtf8(r.entry));
        // Typing into the number box first shows that each Select overwrites it, including for
        // "12-25", whose number contains a hyphen.
        Form().numberBox->setText(QStringLiteral("typed"));
        Select(row);
        EXPECT_EQ(Form().numberBox->text(), QString::fromUtf8(r.number));
        EXPECT_EQ(Form().companyBox->currentText(),
                  gui::ToQString(tracking::CompanyDisplayText(G(r.company))));
        // The expected row count is the number of '\n' in times: "t1\r\nt2\r\n" gives 2 and ""
        // gives 0. The empty cases also check that the previous row's trace is cleared.
        const int lines = int(std::count(r.times, r.times + std::strlen(r.times), '\n'));
        EXPECT_EQ(Form().traceList->topLevelItemCount(), lines);
    }
    // The controller's number list must keep "12-25" whole and in storage order.
    EXPECT_EQ(window->History().Numbers(),
              (std::vector<text::Text>{"1001", "2002", "12-25", "4004", "5005"}));
}

TEST_F(HyphenEntriesTest, CheckedEntriesAreDeletedWhateverTheirRemarks) {
    StoreAll();
    Open();
    for (int row : {0, 1, 2, 3}) {
        // Rows 0 to 3 are the four hyphenated records. Toolbar index 2 is DeleteChecked, as the
        // ToolbarCommandOf table in the commands test shows.
        Form().historyList->item(row)->setCheckState(Qt::Checked);
    }
    window->Menus().ToolbarClicked(2);
    Settle();
    EXPECT_EQ(StoredEntries(), std::vector<text::Text>{G("双击备注(未签收)-5005-申通")});
    // After the rebuild, the controller's entries must equal what the store now holds.
    EXPECT_EQ(window->History().Entries(), StoredEntries());
    // No message box appears: deleting asks for no confirmation and reports no error here.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(HyphenEntriesTest, TheRemarkDialogSavesIntoTheEntrysRecord) {
    StoreAll();
    Open();
    // The dialog is modal and opens inside the double-click, so its handler has to be registered
    // before DoubleClick.
    OnNextModalDialog([](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_备注内容"));
        // The prefill keeps the hyphen in "12-25生日" because it stops at the first parenthesis, not
        // at the first "-".
        EXPECT_EQ(edit->text(), QStringLiteral("12-25生日"));
        edit->setText(QStringLiteral("12-26 改期"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮_确定")),
                          Qt::LeftButton);
    });
    DoubleClick(1);
    Settle();
    EXPECT_EQ(Form().historyList->item(1)->text(), QStringLiteral("12-26 改期(未签收)-2002-圆通"));
    // Saving a remark rewrites the existing record; the count stays at five, so no record was
    // added.
    EXPECT_EQ(StoredEntries().size(), 5u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(HistoryListTest, DeleteCheckedRemovesTheCheckedRecordsAndKeepsTheOrder) {
    StoreFour();
    Open();
    Form().historyList->item(2)->setCheckState(Qt::Checked);
    Form().historyList->item(3)->setCheckState(Qt::Checked);
    window->Menus().ToolbarClicked(2);
    Settle();
    // Rows 2 and 3 are removed, and the remaining two keep their original relative order.
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("双击备注(已签收)-1001-顺丰"),
                                        QStringLiteral("双击备注(未签收)-1002-圆通")}));
    EXPECT_EQ(StoredEntries().size(), 2u);
}

TEST_F(HistoryListTest, DeleteWithNothingCheckedKeepsEverything) {
    StoreFour();
    Open();
    // With nothing checked, DeleteChecked leaves both the list and the store unchanged.
    window->Menus().ToolbarClicked(2);
    Settle();
    EXPECT_EQ(Form().historyList->count(), 4);
    EXPECT_EQ(StoredEntries().size(), 4u);
}

TEST_F(HistoryListTest, DeletingTheLastEntryClearsTheTraceList) {
    StoreRecord("1001", G("顺丰"), G("2024-03-01\r\n"), G("已收取\r\n"));
    Open();
    Select(0);
    // Selecting the entry first fills the trace list, so the check below proves that the delete is
    // what empties it.
    ASSERT_EQ(Form().traceList->topLevelItemCount(), 1);
    Form().historyList->item(0)->setCheckState(Qt::Checked);
    window->Menus().ToolbarClicked(2);
    Settle();
    EXPECT_EQ(Form().historyList->count(), 0);
    EXPECT_EQ(Form().traceList->topLevelItemCount(), 0);
}

TEST_F(HistoryListTest, CheckAllAndNone) {
    StoreFour();
    Open();
    Form().historyList->item(1)->setCheckState(Qt::Checked);
    // Index 3 (CheckAll) overrides a partial state. Index 4 (UncheckAll) then clears every row,
    // including row 1, which was checked by hand. No Settle is needed because check states change
    // immediately.
    window->Menus().ToolbarClicked(3);
    EXPECT_EQ(Checks(), std::vector<Qt::CheckState>(4, Qt::Checked));
    window->Menus().ToolbarClicked(4);
    EXPECT_EQ(Checks(), std::vector<Qt::CheckState>(4, Qt::Unchecked));
}

TEST_F(HistoryListTest, DoubleClickOpensTheRemarkDialogFilledUpToTheFirstParenthesis) {
    StoreFour();
    Open();
    QString prefill;
    QString title;
    OnNextModalDialog([&](QDialog& dialog) {
        title = dialog.windowTitle();
        prefill = dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_备注内容"))->text();
        dialog.reject();
    });
    // The entry for row 2 is "给妈妈(未签收)-1003-韵达", so cutting it at the first "(" gives "给妈妈". The
    // dialog is rejected, so nothing is saved.
    DoubleClick(2);
    EXPECT_EQ(title, QStringLiteral("添加备注"));
    EXPECT_EQ(prefill, QStringLiteral("给妈妈"));
}

TEST_F(HistoryListTest, SavedRemarkShowsInTheRebuiltList) {
    StoreFour();
    Open();
    // Each call registers a handler that types the remark and presses OK, then double-clicks the
    // row and settles so that the rebuilt list is in place.
    const auto save = [this](int row, const QString& remark) {
        OnNextModalDialog([remark](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_备注内容"))->setText(remark);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮_确定")),
                              Qt::LeftButton);
        });
        DoubleClick(row);
        Settle();
    };
    save(1, QStringLiteral("公司文件"));
    EXPECT_EQ(Form().historyList->item(1)->text(), QStringLiteral("公司文件(未签收)-1002-圆通"));
    // An empty remark shows 双击备注 again.
    save(2, QString());
    EXPECT_EQ(Form().historyList->item(2)->text(), QStringLiteral("双击备注(未签收)-1003-韵达"));
    // Both saves replaced existing entries, so the count stays at four.
    EXPECT_EQ(Form().historyList->count(), 4);
}

TEST_F(HistoryListTest, AddedNumberIsStoredAndItsProvisionalEntryReplacedByTheRebuild) {
    StoreFour();
    Open();
    OnNextModalDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("增加窗口"));
        auto* company = dialog.findChild<QComboBox*>(QStringLiteral("组合框_快递"));
        company->setCurrentIndex(company->findText(QStringLiteral("S-申通")));
        dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_增加单号"))
            ->setText(QStringLiteral("9988"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮1_确定")),
                          Qt::LeftButton);
    });
    // Toolbar index 1 is AddNumber; the registered handler fills in and confirms the modal add
    // dialog.
    window->Menus().ToolbarClicked(1);
    // Right after the dialog: the provisional entry stands last.
    ASSERT_GE(Form().historyList->count(), 5);
    EXPECT_TRUE(Form()
                    .historyList->item(Form().historyList->count() - 1)
                    ->text()
                    .startsWith(QStringLiteral("9988")))
        << Form().historyList->item(Form().historyList->count() - 1)->text().toStdString();

    // Settle runs the rebuild, and the stored entry then uses the full
    // remark(status)-number-company form.
    Settle();
    const std::vector<text::Text> stored = StoredEntries();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.back(), G("双击备注(未签收)-9988-申通"));
    // Exactly one entry per record, as stored.
    EXPECT_EQ(window->History().Entries(), stored);
}

// Twenty reload requests, with events processed at i = 0, 3, …, 18 (seven times), so some results
// arrive while later requests are still pending. Only the newest result may decide the final list.
TEST_F(HistoryListTest, ManyRebuildsEndWithTheNewestResultOnly) {
    StoreFour();
    Open();
    for (int i = 0; i < 20; ++i) {
        window->History().RequestReload();
        if (i % 3 == 0) {
            QCoreApplication::processEvents();
        }
    }
    StoreRecord("1005", G("申通"));  // the store's change handler asks for one more
    Settle();
    EXPECT_EQ(window->History().Entries(), StoredEntries());
    // The record stored after the loop must appear, so the last rebuild has to start after
    // StoreRecord.
    EXPECT_EQ(Form().historyList->count(), 5);
}

TEST_F(HistoryListTest, WindowGoesWhileWorkersRunWithoutHarm) {
    StoreFour();
    for (int i = 0; i < 25; ++i) {
        // Each window is destroyed at the end of its iteration while its reload worker may still
        // be running. `window` is never set here, so Settle cannot be used; processEvents runs
        // whatever was posted.
        auto shortLived = std::make_unique<gui::MainWindow>(Services());
        if (i % 2 == 0) {
            shortLived->History().RequestReload();
        }
        if (i % 5 == 0) {
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    // Reloads only read the store, so the four records are still there after every window is gone.
    EXPECT_EQ(StoredEntries().size(), 4u);
}

}  // namespace
}  // namespace tamsel::test
