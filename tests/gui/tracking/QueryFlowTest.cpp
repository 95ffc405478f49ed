// A query that finds a trace, against the demo vendor service program: the request on the
// wire, the rows, and the history record.

#include <QHeaderView>
#include <QTest>

#include "QueryFixture.h"
#include "app/HeldHistoryLocks.h"
#include "core/text/CodePage.h"
#include "gui/app/PressableLabel.h"
#include "gui/history/HistoryFailure.h"

namespace tamsel::test {
namespace {

// Also true for an empty string, since find_first_not_of then finds nothing; here it is only
// called on two 16-character pieces.
bool AllDigits(const std::string& text) {
    return text.find_first_not_of("0123456789") == std::string::npos;
}

class QueryFlowTest : public QueryFixture {};

TEST_F(QueryFlowTest, UrlCarriesTheTrimmedNumberAndTheRecordKeepsItAsTyped) {
    OpenOnService();
    std::size_t queries = 0;
    // Both numbers have a blank on each side; 123 is not a demo parcel and the second one is, so
    // the wire form is checked whether or not a trace comes back.
    for (const char* typed : {" 123 ", " 268800000001 "}) {
        RunQuery("S-申通", typed);
        // The expected count rises by one on each pass and is waited for, so targets.back() is
        // this pass's request and not one left over from the pass before.
        const auto targets = QueryTargets(++queries);
        ASSERT_EQ(targets.size(), queries);
        const std::string& target = targets.back();
        // The postid must be the typed text with its blanks trimmed, in UTF-8: " 123 " goes out as
        // "123".
        const std::string number = Utf8(text::Trim(G(typed)));
        // Everything up to "temp=0." is fixed text; the variable tail after it is taken apart
        // below.
        const std::string front =
            "/query?type=shentong&postid=" + number + "&id=1&valicode=&temp=0.";
        ASSERT_TRUE(target.starts_with(front)) << target;
        const std::string digits = target.substr(front.size());
        // The tail must be 16 digits, the 7 characters "&tmp=0." and 16 more digits: 39 in all, so
        // the second group starts at 16 + 7 = 23.
        ASSERT_EQ(digits.size(), 16 + 7 + 16u) << target;
        const std::string first = digits.substr(0, 16);
        const std::string second = digits.substr(23);
        EXPECT_EQ(digits.substr(16, 7), "&tmp=0.");
        EXPECT_TRUE(AllDigits(first) && AllDigits(second)) << target;
        // The two digit groups must differ, so the same value written into both parameters fails
        // this check.
        EXPECT_NE(first, second);
    }
    // The history files are read only after Settle, so the store is checked after the window has
    // finished its queued work.
    Settle();
    // 123 is no demo parcel: only the second query found a trace.
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    // The stored number keeps its blanks, unlike the trimmed postid on the wire.
    EXPECT_EQ(records[0][0], " 268800000001 ");
    // Only the name after the "S-" of the box text is stored as the company, converted here from
    // the stored form to UTF-8.
    EXPECT_EQ(Utf8(records[0][1]), "申通");
    // Field 4 is the remark: a new record gets "双击备注".
    EXPECT_EQ(Utf8(records[0][4]), "双击备注");
}

TEST_F(QueryFlowTest, CompanyCodesWithTheirFixedSpellings) {
    OpenOnService();
    // Box text paired with the type code it must send; "A-B-韵达" has two hyphens and still gives
    // yunda, while "顺丰" and "ems" have none.
    const std::pair<const char*, const char*> cases[] = {
        {"L-龙邦物流", "longbanwuliu"},
        {"Y-优速物流", "youshuwuliu"},
        {"L-联昊通物流", "lianhaowuliu"},
        {"ems", "ems"},
        {"A-B-韵达", "yunda"},
        {"顺丰", "shunfeng"},
    };
    std::size_t queries = 0;
    for (const auto& [box, code] : cases) {
        // The number is the same on every pass, so only the company changes the request.
        RunQuery(box, "1");
        const auto targets = QueryTargets(++queries);
        ASSERT_EQ(targets.size(), queries) << box;
        EXPECT_EQ(RawParameter(targets.back(), "type"), code) << box;
        // The code on the wire and the controller's CompanyCode must agree for every case.
        EXPECT_EQ(Query().CompanyCode(), code) << box;
    }
}

TEST_F(QueryFlowTest, RowsFollowTheReplyAndTheStoredLinesEndWithCrLf) {
    OpenOnService();
    // The list is expanded on purpose so that the collapse done by the query can be seen
    // afterwards.
    Form().ToggleHistoryList();  // a query collapses an expanded list first
    ASSERT_TRUE(Form().IsHistoryListExpanded());
    const vendor::Parcel& parcel = ParcelNumbered("YT5000000001");
    RunQuery("Y-圆通", "YT5000000001");

    EXPECT_FALSE(Form().IsHistoryListExpanded());
    EXPECT_EQ(Form().expandLabel->text(), QStringLiteral("[点击这里展开列表]"));
    EXPECT_EQ(Form().historyList->width(), 163);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), parcel.events.size());
    // The row count is tied to the demo parcel YT5000000001 in the parcels file; changing that
    // parcel changes this count.
    ASSERT_EQ(rows.size(), 40u);
    std::string times;
    std::string texts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const vendor::TraceEvent& event = parcel.events[i];
        // Column 0 holds the 1-based position, column 1 the event's ftime and column 2 its
        // context.
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][1], event.ftime);
        EXPECT_EQ(rows[i][2], event.context);
        // The time value (without its first character) never shows.
        for (const std::string& cell : rows[i]) {
            // The event's time field minus its first character must not appear in any column.
            EXPECT_NE(cell, event.time.substr(1));
        }
        // Builds the expected stored fields: each event's value followed by CR LF, in row order.
        times += event.ftime + "\r\n";
        texts += event.context + "\r\n";
    }
    const QTreeWidget* list = Form().traceList;
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("ID"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("跟踪时间"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("到达站"));
    EXPECT_EQ(list->columnWidth(1), 160);
    // Columns 1 and 2 together fill the viewport, so column 0 has no visible width.
    EXPECT_EQ(list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
    EXPECT_TRUE(list->isColumnHidden(0) || list->columnWidth(0) == 0);

    Settle();
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    // Times are compared as stored, while the texts go through Utf8 first because they hold
    // Chinese.
    EXPECT_EQ(records[0][2], times);
    EXPECT_EQ(Utf8(records[0][3]), texts);
    // An entry reads remark(state)-number-company; this parcel is signed for.
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("双击备注(已签收)-YT5000000001-圆通")});
    EXPECT_TRUE(Form().queryButton->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(QueryFlowTest, ASecondQueryUpdatesTheRecordAndKeepsItsRemark) {
    // The old record has a stale trace and its own remark. The second record is stored after it to
    // check that the order holds.
    StoreRecord("268800000002", G("申通"), G("2024-01-01 00:00:00\r\n"), G("旧的记录\r\n"),
                G("给妈妈"));
    StoreRecord("7500000000001", G("中通"));
    OpenOnService();
    RunQuery("S-申通", "268800000002");
    // The same number is queried twice, yet it must still leave one record.
    RunQuery("S-申通", "268800000002");
    Settle();

    const vendor::Parcel& parcel = ParcelNumbered("268800000002");
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][0], "268800000002");
    // Only the first stored line is checked: it must now be the first event's ftime plus CR LF
    // instead of the old line.
    EXPECT_EQ(records[0][2].substr(0, parcel.events[0].ftime.size() + 2),
              parcel.events[0].ftime + "\r\n");
    EXPECT_EQ(Utf8(records[0][4]), "给妈妈");
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("给妈妈(未签收)-268800000002-申通"),
                                        QStringLiteral("双击备注(未签收)-7500000000001-中通")}));
}

TEST_F(QueryFlowTest, ARecordWhoseRemarkHasAHyphenIsUpdatedNotDuplicated) {
    // The remark holds a hyphen, the same character that separates the parts of a list entry.
    StoreRecord("268800000002", G("申通"), G("2024-01-01 00:00:00\r\n"), G("旧的记录\r\n"),
                G("12-25到"));
    OpenOnService();
    RunQuery("S-申通", "268800000002");
    Settle();

    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(Utf8(records[0][3]), "旧的记录\r\n") << "the trace was not updated";
    EXPECT_EQ(Utf8(records[0][4]), "12-25到");
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("12-25到(未签收)-268800000002-申通")});
}

TEST_F(QueryFlowTest, AHistoryThatCannotBeWrittenIsToldAndKeptAsItWas) {
    StoreRecord("268800000002", G("申通"), G("2024-01-01 00:00:00\r\n"), G("旧的记录\r\n"));
    OpenOnService();
    // Snapshot of the files, compared at the end to show that neither failed write changed them.
    const std::string before = HistoryFiles();
    // An update of a listed number, then a new number: both must say the history is not saved.
    for (const char* number : {"268800000002", "268800000001"}) {
        SCOPED_TRACE(number);
        boxes.shown.clear();
        {
            // The locks are held only around the query and Settle; they are let go at the closing
            // brace, before the checks run.
            HeldHistoryLocks held(dir.path());
            RunQuery("S-申通", number);
            Settle();
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The message names the folder, then the locked Date.edb, both in GBK like the fixed text
        // around them.
        EXPECT_EQ(boxes.shown[0].text,
                  G("历史记录保存失败，请检查程序目录是否可写、磁盘是否已满：\n") +
                      text::Utf8ToGbk(dir.path().string()) + "\n" + G("文件正被其他程序占用：") +
                      text::Utf8ToGbk((dir / "Date.edb").string()));
        EXPECT_FALSE(Rows().empty()) << "the trace is still shown";
        EXPECT_TRUE(Form().queryButton->isEnabled());
    }
    EXPECT_EQ(HistoryFiles(), before);
    // Only the earlier record is listed; the new number 268800000001 never got an entry.
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("双击备注(未签收)-268800000002-申通")});
}

TEST_F(QueryFlowTest, ANewNumberAddsOneRecordAndTheListEndsWithOneEntryEach) {
    StoreRecord("4300000000002", G("韵达"));
    OpenOnService();
    RunQuery("S-顺丰", "SF1000000002");
    RunQuery("Z-中通", "7500000000001");
    Settle();

    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1][0], "SF1000000002");
    EXPECT_EQ(Utf8(records[1][1]), "顺丰");
    EXPECT_EQ(Utf8(records[1][4]), "双击备注");
    EXPECT_EQ(records[2][0], "7500000000001");
    // The list must equal the entries built from the store: the old record first, then the new
    // ones in query order.
    EXPECT_EQ(ListTexts(), gui::ToQStringList(StoredEntries()));
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("双击备注(未签收)-4300000000002-韵达"),
                                        QStringLiteral("双击备注(未签收)-SF1000000002-顺丰"),
                                        QStringLiteral("双击备注(已签收)-7500000000001-中通")}));
}

// Another copy of the program stores the number after this window built its list: the query
// finds that record in the store and updates it, rather than adding a second one.
TEST_F(QueryFlowTest, ANumberAnotherCopyStoredMeanwhileIsUpdatedNotAddedAgain) {
    OpenOnService();
    // The list is empty when the other copy writes, so the window can only learn of the record
    // from the store.
    ASSERT_EQ(Form().historyList->count(), 0);
    {
        // This second store lives only inside the braces, so it is gone before the query runs.
        history::HistoryStore otherCopy(dir.path());
        otherCopy.AddHistoryRecord("268800000002", G("申通"), G("2024-01-01 00:00:00\r\n"),
                                   G("旧的记录\r\n"), G("另一个窗口"));
    }
    RunQuery("S-申通", "268800000002");
    Settle();

    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(Utf8(records[0][3]), "旧的记录\r\n") << "the trace was updated";
    EXPECT_EQ(Utf8(records[0][4]), "另一个窗口") << "and its remark kept";
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("另一个窗口(未签收)-268800000002-申通")});
}

// The entry a new record shows until the list is rebuilt stands for that record: selecting it
// at once shows the stored trace, and querying the number again at once updates the record
// instead of storing a second one.
TEST_F(QueryFlowTest, TheEntryOfANewRecordStandsForItBeforeTheRebuild) {
    OpenOnService();
    RunQuery("S-申通", "268800000002");
    // The new entry is there right after the query, before any Settle.
    ASSERT_EQ(Form().historyList->count(), 1);
    Form().historyList->setCurrentRow(0);
    Settle();
    const vendor::Parcel& parcel = ParcelNumbered("268800000002");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), parcel.events.size()) << "the stored trace of the selected entry";
    EXPECT_EQ(rows[0][1], parcel.events[0].ftime);

    RunQuery("Z-中通", "7500000000001");
    // The repeat comes before Settle, while the entry of the first query still stands in for its
    // record.
    RunQuery("Z-中通", "7500000000001");
    Settle();
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], "7500000000001");
    EXPECT_EQ(ListTexts(), gui::ToQStringList(StoredEntries()));
}

TEST_F(QueryFlowTest, EnterInTheNumberBoxRunsTheQuery) {
    OpenOnService();
    Form().companyBox->setEditText(QStringLiteral("Y-韵达"));
    Form().numberBox->setText(QStringLiteral("4300000000001"));
    // Return in the number box, not a click on the button, must start the query.
    QTest::keyClick(Form().numberBox, Qt::Key_Return);
    EXPECT_EQ(QueryTargets(1).size(), 1u);
    EXPECT_EQ(Rows().size(), ParcelNumbered("4300000000001").events.size());
    Settle();
    EXPECT_EQ(StoredRecords().size(), 1u);
}

TEST_F(QueryFlowTest, ATypedLatinCompanyIsStoredUpperCasedAndFullWidth) {
    OpenOnService();
    RunQuery("ems", "1100000000001");
    Settle();
    const auto records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    // The typed "ems" is sent as "ems" but stored as full-width capitals.
    EXPECT_EQ(Utf8(records[0][1]), "ＥＭＳ");
}

}  // namespace
}  // namespace tamsel::test
