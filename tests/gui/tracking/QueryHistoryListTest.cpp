// The query beside the history list: the keyboard passing through the list leaves the typed
// number to be queried, a query reads the list once for its record, and a query whose record
// cannot be stored keeps its rows on screen.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "RecordingQueryFixture.h"
#include "gui/app/HistoryListController.h"
#include "support/ReadOnlyFolder.h"

namespace tamsel::test {
namespace {

class QueryHistoryListTest : public RecordingQueryFixture {
  public:
    void OpenActive() {
        OpenOnRecordingServer();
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

    // Rows of the demo parcel `number` as the trace list shows a query's rows.
    std::vector<std::array<std::string, 3>> QueryRowsOf(const std::string& number) {
        std::vector<std::array<std::string, 3>> rows;
        const vendor::Parcel& parcel = ParcelNumbered(number);
        for (std::size_t i = 0; i < parcel.events.size(); ++i) {
            rows.push_back(
                {std::to_string(i + 1), parcel.events[i].ftime, parcel.events[i].context});
        }
        return rows;
    }
};

TEST_F(QueryHistoryListTest, TabbingIntoTheListAndBackThenEnterQueriesTheTypedNumber) {
    // The first entry has a trace of its own, which would show if it became current.
    StoreRecord("7500000000001", G("中通"), G("2024-03-01 09:12\r\n"), G("已揽收\r\n"));
    StoreRecord("4300000000002", G("韵达"));
    OpenActive();
    Form().companyBox->setEditText(QStringLiteral("S-申通"));
    Form().numberBox->setFocus();
    QTest::keyClicks(Form().numberBox, QStringLiteral("268800000001"));

    ASSERT_TRUE(PressUntilFocused(Form().historyList, Qt::Key_Tab));
    EXPECT_EQ(Form().numberBox->text(), QStringLiteral("268800000001"));
    EXPECT_EQ(Form().companyBox->currentText(), QStringLiteral("S-申通"));
    EXPECT_TRUE(Rows().empty());

    ASSERT_TRUE(PressUntilFocused(Form().numberBox, Qt::Key_Backtab));
    QTest::keyClick(Form().numberBox, Qt::Key_Return);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(LastTypeAndNumber(),
              std::make_pair(std::string("shentong"), std::string("268800000001")));
    EXPECT_EQ(Rows(), QueryRowsOf("268800000001"));
    Settle();
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2][0], "268800000001");
    EXPECT_EQ(records[0][0], "7500000000001");
    EXPECT_EQ(Utf8(records[0][3]), "已揽收\r\n") << "the first record is untouched";
}

TEST_F(QueryHistoryListTest, AQueryReadsTheListOnceForItsRecord) {
    StoreRecord("4300000000002", G("韵达"));
    OpenOnRecordingServer();
    const std::pair<const char*, const char*> queries[] = {
        {"S-申通", "268800000001"},   // a new number: a new record
        {"Y-韵达", "4300000000002"},  // a listed number: its record updated
    };
    for (const auto& [company, number] : queries) {
        SCOPED_TRACE(number);
        QSignalSpy reads(&window->History(), &gui::HistoryListController::listRead);
        RunQuery(company, number);
        Settle();
        EXPECT_EQ(reads.count(), 1);
        EXPECT_EQ(ListTexts(), gui::ToQStringList(StoredEntries()));
    }
    EXPECT_EQ(StoredRecords().size(), 2u);
}

TEST_F(QueryHistoryListTest, InAReadOnlyProgramFolderTheRowsStayAfterTheMessage) {
    struct Case {
        const char* name;
        std::function<void(QueryHistoryListTest&)> prepare;
    };
    const Case cases[] = {
        {"no history files", [](QueryHistoryListTest&) {}},
        {"an empty history", [](QueryHistoryListTest& t) { t.store.EnsureHistoryFiles(); }},
        // The pair as it was copied in: without the journal a change keeps beside it, which
        // a read-only folder would still let a change write into.
        {"a history with a record",
         [](QueryHistoryListTest& t) {
             t.StoreRecord("4300000000002", G("韵达"));
             std::filesystem::remove(t.dir.path() / "Date.edb-journal");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program folder for each case.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        c.prepare(*this);
        const std::string filesBefore = HistoryFiles();
        {
            ReadOnlyFolder readOnly(dir.path());
            if (!readOnly.Holds()) {
                GTEST_SKIP() << "this file system or user cannot make a read-only folder";
            }
            OpenOnRecordingServer();
            const QStringList listBefore = ListTexts();
            boxes.shown.clear();
            RunQuery("S-申通", "268800000001");
            Settle();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Warning);
            EXPECT_EQ(Rows(), QueryRowsOf("268800000001"));
            EXPECT_EQ(ListTexts(), listBefore);
            EXPECT_TRUE(Form().queryButton->isEnabled());
            window.reset();
        }
        EXPECT_EQ(HistoryFiles(), filesBefore);
    }
}

}  // namespace
}  // namespace tamsel::test
