// 文件 → 导出历史记录… and 导入历史记录… in the real main window, offscreen, with the file dialog
// answered in advance: the file written, the ticked entries, the import told and the list
// rebuilt once, and a file that cannot be read changing nothing.
#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>

#include "MainWindowFixture.h"
#include "core/history/transfer/HistoryFile.h"
#include "gui/app/HistoryListController.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

// Raw time texts, not passed through G. kNew lists its newest time first, and its second line is
// kOld's only time.
const std::string kOld = "2024-05-01 08:00:00\r\n";
const std::string kNew = "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n";

class HistoryTransferTest : public MainWindowFixture {
  protected:
    // The 文件 menu's item with this caption.
    QAction* FileMenuItem(const QString& caption) {
        // Looks only at top-level menus whose caption contains 文件, because the caption carries
        // padding and a mnemonic. Returns the first item whose text matches exactly, or nullptr.
        for (QAction* top : window->menuBar()->actions()) {
            if (top->menu() == nullptr || !top->text().contains(QStringLiteral("文件"))) {
                continue;
            }
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == caption) {
                    return item;
                }
            }
        }
        return nullptr;
    }
    void Trigger(const QString& caption) {
        QAction* item = FileMenuItem(caption);
        // ASSERT_NE returns only from Trigger, so the test goes on and fails later on what the
        // action should have done.
        ASSERT_NE(item, nullptr) << caption.toStdString();
        item->trigger();
        // Settle after triggering, so any workers the action started finish before the test checks
        // anything.
        Settle();
    }
    void Export() { Trigger(QStringLiteral("导出历史记录…")); }
    void Import() { Trigger(QStringLiteral("导入历史记录…")); }

    void StoreThree() {
        StoreRecord("268800000001", G("申通"), kNew, G("签收人：门卫\r\n已揽收\r\n"), G("给妈妈"));
        StoreRecord("SF1000000002", G("顺丰"), kOld, G("运输中\r\n"));
        // The third record's company "YT" is passed raw, not through G, and the record has no
        // trace.
        StoreRecord("YT5000000002", "YT");
    }

    // The numbers of the records a file holds, as an import reads them.
    std::vector<std::string> NumbersIn(const std::filesystem::path& file) {
        // The exported file is read back with the same reader an import uses, so the checks cover
        // the round trip rather than the exact byte layout. The failure check is nonfatal, so the
        // numbers are still returned.
        const history::HistoryFileRead read = history::ReadHistoryFile(TempDir::ReadFile(file));
        EXPECT_FALSE(read.failure);
        std::vector<std::string> numbers;
        for (const auto& record : read.records) {
            numbers.push_back(record.number);
        }
        return numbers;
    }

    // A second temporary directory holds the exported and imported files, apart from the program
    // directory's history files, so is_empty can check that nothing was written.
    TempDir elsewhere;
};

TEST_F(HistoryTransferTest, ExportWritesTheWholeHistoryAsCsv) {
    StoreThree();
    Open();
    // Filter index 0 is CSV, and the answered name has no extension, so the file is expected to be
    // written as mine.csv.
    fileDialogs.AnswerNext(elsewhere / "mine", 0);  // CSV, a name without its extension
    Export();
    ASSERT_EQ(fileDialogs.asked.size(), 1u);
    const platform::FileDialogRequest& asked = fileDialogs.asked.front();
    EXPECT_EQ(asked.mode, platform::FileDialogMode::Save);
    EXPECT_EQ(Utf8(asked.title), "导出历史记录");
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(Utf8(asked.filters[0]), "CSV 文件 (*.csv)");
    EXPECT_EQ(Utf8(asked.filters[1]), "JSON 文件 (*.json)");
    EXPECT_EQ(asked.proposed.filename().string(), "历史记录.csv");

    const std::string csv = TempDir::ReadFile(elsewhere / "mine.csv");
    // rfind at position 0 tests a prefix: a UTF-8 BOM followed by the CRLF-terminated header row.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n", 0), 0u);
    // For the first record, the latest-trace column joins kNew's first time and the first
    // description with a space. The full-trace column after the comma is not pinned.
    EXPECT_NE(csv.find("268800000001,申通,给妈妈,已签收,2024-05-03 18:20:11 签收人：门卫,"),
              std::string::npos)
        << csv;
    EXPECT_EQ(NumbersIn(elsewhere / "mine.csv"),
              (std::vector<std::string>{"268800000001", "SF1000000002", "YT5000000002"}));
    // Exactly one information box, giving the count and the full path of the written file.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Utf8(boxes.shown[0].text),
              "已导出 3 条历史记录到：\n" + (elsewhere / "mine.csv").string());
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Information);
}

TEST_F(HistoryTransferTest, ExportOfTheTickedEntriesAsJson) {
    StoreThree();
    Open();
    Form().historyList->item(0)->setCheckState(Qt::Checked);
    Form().historyList->item(2)->setCheckState(Qt::Checked);
    // Filter index 1 is JSON. The extension follows the filter, not the answered name, so ".csv"
    // gives way to ".json" and no CSV file appears.
    fileDialogs.AnswerNext(elsewhere / "ticked.csv", 1);  // the JSON filter decides
    Export();
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "ticked.csv"));
    const std::string json = TempDir::ReadFile(elsewhere / "ticked.json");
    // The JSON document starts with the records array; the first exported record has position 1
    // and id 1.
    EXPECT_EQ(json.rfind("{\"records\": [\n  {\"position\": 1, \"id\": 1,", 0), 0u) << json;
    EXPECT_EQ(NumbersIn(elsewhere / "ticked.json"),
              (std::vector<std::string>{"268800000001", "YT5000000002"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Utf8(boxes.shown[0].text).rfind("已导出 2 条历史记录到：", 0), 0u);
}

TEST_F(HistoryTransferTest, ExportAsksBeforeReplacingAFileUnderItsOwnName) {
    StoreThree();
    Open();
    TempDir::WriteFile(elsewhere / "old.json", "keep me");
    boxes.AnswerNext(platform::MessageResult::No);
    // "old" with the JSON filter becomes old.json, which already exists, so a Yes/No question is
    // asked first. Answering No leaves the file as it was and shows no export message.
    fileDialogs.AnswerNext(elsewhere / "old", 1);
    Export();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(Utf8(boxes.shown[0].text),
              "文件已存在，是否替换？\n" + (elsewhere / "old.json").string());
    EXPECT_EQ(TempDir::ReadFile(elsewhere / "old.json"), "keep me");
}

TEST_F(HistoryTransferTest, ACancelledDialogDoesNothing) {
    StoreThree();
    Open();
    const std::string files = HistoryFiles();
    fileDialogs.CancelNext();
    Export();
    fileDialogs.CancelNext();
    Import();
    // Both dialogs were shown and cancelled. No box appears, the folder stays empty and the
    // history files keep their bytes.
    EXPECT_EQ(fileDialogs.asked.size(), 2u);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_EQ(HistoryFiles(), files);
}

TEST_F(HistoryTransferTest, ImportTellsWhatItDidAndRebuildsTheListOnce) {
    StoreRecord("A1", G("顺丰"), kOld, G("已揽收\r\n"), G("给妈妈"));
    StoreRecord("B2", G("圆通"), kNew, G("派送中\r\n已揽收\r\n"), G("我的"));
    Open();
    TempDir::WriteFile(elsewhere / "in.json",
                       "{\"records\": [\n"
                       "{\"number\": \"A1\", \"company\": \"顺丰\", \"remark\": \"别人的\", "
                       "\"trace\": [{\"time\": \"2024-05-04 09:00:00\", \"description\": "
                       "\"签收人：本人\"}, {\"time\": \"2024-05-01 08:00:00\", \"description\": "
                       "\"已揽收\"}]},\n"
                       "{\"number\": \"B2\", \"remark\": \"旧的\", \"trace\": []},\n"
                       "{\"number\": \"C3\", \"company\": \"中通\", \"remark\": \"新的\"}\n"
                       "]}\n");
    // listRead fires once per rebuild, so a count of exactly one shows the import rebuilds once,
    // not once per record.
    QSignalSpy rebuilds(&window->History(), &gui::HistoryListController::listRead);
    fileDialogs.AnswerNext(elsewhere / "in.json", 0);
    Import();
    ASSERT_EQ(fileDialogs.asked.size(), 1u);
    EXPECT_EQ(fileDialogs.asked[0].mode, platform::FileDialogMode::Open);
    EXPECT_EQ(Utf8(fileDialogs.asked[0].title), "导入历史记录");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // A1 and B2 already exist and C3 is new. The expected list shows the stored remarks kept over
    // the file's. A1 turns 已签收 from the imported trace, and B2 keeps its company, which the file
    // leaves out.
    EXPECT_EQ(Utf8(boxes.shown[0].text), "导入完成：新增 1 条，更新 1 条，保留 1 条。");
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("给妈妈(已签收)-A1-顺丰"),
                                        QStringLiteral("我的(未签收)-B2-圆通"),
                                        QStringLiteral("新的(未签收)-C3-中通")}));
}

TEST_F(HistoryTransferTest, AFileWithABrokenLineChangesNothingAndSaysWhere) {
    StoreThree();
    Open();
    const std::string files = HistoryFiles();
    const QStringList list = ListTexts();
    TempDir::WriteFile(elsewhere / "broken.csv",
                       "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
                       "N1,顺丰,,,,\r\n"
                       "N2,顺丰,,,,2024-05-01 no tab\r\n");
    QSignalSpy rebuilds(&window->History(), &gui::HistoryListController::listRead);
    fileDialogs.AnswerNext(elsewhere / "broken.csv", 0);
    Import();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(
        Utf8(boxes.shown[0].text),
        "导入失败，历史记录没有改变：\n第 3 行：全部跟踪的第 1 条应为：时间、一个制表符、内容");
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(HistoryFiles(), files);
    EXPECT_EQ(rebuilds.count(), 0);
    EXPECT_EQ(ListTexts(), list);

    // Clearing the recorded boxes lets the next check use index 0.
    boxes.shown.clear();
    fileDialogs.AnswerNext(elsewhere / "missing.json", 0);
    Import();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Utf8(boxes.shown[0].text),
              "导入失败，无法读取文件：\n" + (elsewhere / "missing.json").string());
    EXPECT_EQ(HistoryFiles(), files);
}

TEST_F(HistoryTransferTest, ExportThenImportIntoAnEmptyFolderGivesTheSameFiles) {
    StoreThree();
    Open();
    fileDialogs.AnswerNext(elsewhere / "all.csv", 0);
    Export();
    // The snapshot is taken after the export, so it must match whatever the import writes back.
    const std::string original = HistoryFiles();
    // The first window is destroyed before its history files are removed and a new window is
    // opened on the empty directory.
    window.reset();

    // The program folder again, its history gone: the window starts with empty files.
    std::filesystem::remove(dir / "Date.edb");
    std::filesystem::remove(dir / "Date.edt");
    Open();
    fileDialogs.AnswerNext(elsewhere / "all.csv", 0);
    Import();
    // Two boxes: the export's information box from before, and the import's summary at index 1.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(Utf8(boxes.shown[1].text), "导入完成：新增 3 条，更新 0 条，保留 0 条。");
    EXPECT_EQ(HistoryFiles(), original);
    EXPECT_EQ(ListTexts().size(), 3);
}

}  // namespace
}  // namespace tamsel::test
