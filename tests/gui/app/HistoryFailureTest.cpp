// When the history files cannot be written, adding a number, saving a remark and deleting say
// so in a message that names the program folder and the file that could not be created,
// written or locked, and nothing changes: not the files, not the list.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "HeldHistoryLocks.h"
#include "MainWindowFixture.h"
#include "ModalDialogs.h"
#include "core/history/FileSeams.h"
#include "core/text/CodePage.h"
#include "gui/history/HistoryFailure.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

// The message for a failure on `file`: the folder, then what could not be done to the file.
text::Text NotSavedOn(const std::filesystem::path& folder, const char* step,
                      const std::filesystem::path& file) {
    return G("历史记录保存失败，请检查程序目录是否可写、磁盘是否已满：\n") +
           text::Utf8ToGbk(folder.string()) + "\n" + G(step) + text::Utf8ToGbk(file.string());
}

class HistoryFailureTest : public MainWindowFixture {
  public:
    void SetUp() override {
        StoreRecord("1001", G("顺丰"), G("t\r\n"), G("收件\r\n"));
        StoreRecord("1002", G("圆通"));
        Open();
        ASSERT_EQ(Form().historyList->count(), 2);
    }

    // Each operation, done as the user does it.
    static void AddNumber(HistoryFailureTest& t) { AddNumberExpecting(t, /*stays=*/true); }
    static void AddNumberExpecting(HistoryFailureTest& t, bool stays) {
        bool stayed = false;
        OnNextModalDialog([&stayed](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_增加单号"))
                ->setText(QStringLiteral("3003"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮1_确定")),
                              Qt::LeftButton);
            stayed = dialog.isVisible();
            if (stayed) {
                dialog.reject();
            }
        });
        t.window->Menus().ToolbarClicked(1);
        EXPECT_EQ(stayed, stays) << "the dialog closes only when the number is stored";
    }
    static void SaveRemark(HistoryFailureTest& t) {
        bool stayed = false;
        OnNextModalDialog([&stayed](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("编辑框_备注内容"))
                ->setText(QStringLiteral("礼物"));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮_确定")),
                              Qt::LeftButton);
            stayed = dialog.isVisible();
            dialog.reject();
        });
        QListWidget* list = t.Form().historyList;
        const QPoint at = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(stayed) << "the dialog does not close as if the remark were saved";
    }
    static void DeleteChecked(HistoryFailureTest& t) {
        t.Form().historyList->item(0)->setCheckState(Qt::Checked);
        t.window->Menus().ToolbarClicked(2);
    }
};

TEST_F(HistoryFailureTest, EachFailedChangeIsToldWithTheFolderAndChangesNothing) {
    struct Operation {
        const char* name;
        void (*run)(HistoryFailureTest&);
    };
    const Operation operations[] = {
        {"add a number", &AddNumber},
        {"save a remark", &SaveRemark},
        {"delete checked", &DeleteChecked},
    };
    const QStringList listBefore = ListTexts();
    const std::string filesBefore = HistoryFiles();
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        boxes.shown.clear();
        {
            HeldHistoryLocks held(dir.path());
            op.run(*this);
            Settle();
            ASSERT_EQ(boxes.shown.size(), 1u);
            const platform::Message& message = boxes.shown[0];
            // Another program holds the table file's lock.
            EXPECT_EQ(message.text,
                      NotSavedOn(dir.path(), "文件正被其他程序占用：", dir / "Date.edb"));
            EXPECT_EQ(message.icon, platform::MessageIcon::Warning);
            EXPECT_EQ(ListTexts(), listBefore) << "the list stays as it was";
        }
        EXPECT_EQ(HistoryFiles(), filesBefore) << "nothing was written";
        EXPECT_EQ(StoredEntries().size(), 2u);
        for (int i = 0; i < Form().historyList->count(); ++i) {
            Form().historyList->item(i)->setCheckState(Qt::Unchecked);
        }
    }
}

TEST_F(HistoryFailureTest, FilesThatCannotBeOpenedAreToldToo) {
    // Date.edt turned into a folder: the pair can be neither opened nor made again.
    std::filesystem::remove(dir / "Date.edt");
    std::filesystem::create_directory(dir / "Date.edt");
    AddNumber(*this);
    Settle();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, NotSavedOn(dir.path(), "无法写入文件：", dir / "Date.edt"));
    EXPECT_EQ(Form().historyList->count(), 2) << "the list stays as it was";
}

// The journal beside the pair cannot be created (its name leads into a folder that is not
// there): the message names the journal, not only the folder.
TEST_F(HistoryFailureTest, TheFileThatCouldNotBeCreatedIsNamed) {
    std::filesystem::remove(dir / "Date.edb-journal");  // the one the set-up's changes kept
    std::filesystem::create_symlink(dir / "gone" / "journal", dir / "Date.edb-journal");
    const std::string filesBefore = HistoryFiles();
    AddNumber(*this);
    Settle();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              NotSavedOn(dir.path(), "无法创建文件：", dir / "Date.edb-journal"));
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(HistoryFiles(), filesBefore);
    EXPECT_EQ(Form().historyList->count(), 2);
}

TEST_F(HistoryFailureTest, OnceTheLocksAreGoneTheSameStepsWork) {
    AddNumberExpecting(*this, /*stays=*/false);  // nothing held
    Settle();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(StoredEntries().size(), 3u);
    EXPECT_EQ(Form().historyList->count(), 3);
}

// A change left unfinished beside the files (its journal hot), then another pair copied over
// them, as a user restoring a backup after a crash does: the window tells the user that the
// journal was kept aside and where, and shows the restored pair as it is.
class SetAsideJournalTest : public MainWindowFixture {};

TEST_F(SetAsideJournalTest, IsToldAndTheRestoredFilesStayAsTheyAre) {
    StoreRecord("1001", G("顺丰"), G("t\r\n"), G("收件\r\n"));
    StoreRecord("1002", G("圆通"));
    {
        // The remark's change is made, its commit refused and the change undone again, but its
        // journal cannot be removed.
        history::testing::RefuseIdleMark stuck(/*keepJournal=*/true);
        history::HistoryStore other(
            dir.path(), {std::chrono::milliseconds(300), history::Durability::NoSync, &stuck});
        other.SaveRemark(G("礼物"), 1, G("双击备注(未签收)-1001-顺丰"));
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "Date.edb-journal"));
    const std::string journal = TempDir::ReadFile(dir / "Date.edb-journal");
    {
        TempDir backup;
        history::HistoryStore restored(backup.path());
        restored.EnsureHistoryFiles();
        restored.AddHistoryRecord("2002", G("中通"), {}, {}, std::string(history::kDefaultRemark));
        for (const char* name : {"Date.edb", "Date.edt"}) {
            TempDir::WriteFile(dir / name, TempDir::ReadFile(backup / name));
        }
    }
    const std::string restoredFiles = HistoryFiles();

    Open();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(
        boxes.shown[0].text,
        G("发现一份未完成修改的历史记录日志，但它不属于现在的历史文件（可能是从备份恢复了文件），"
          "因此没有使用它，历史记录保持原样。该日志已另存为：\n") +
            text::Utf8ToGbk((dir / "Date.edb-journal.orphan").string()));
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("双击备注(未签收)-2002-中通")});
    EXPECT_EQ(HistoryFiles(), restoredFiles);
    EXPECT_EQ(TempDir::ReadFile(dir / "Date.edb-journal.orphan"), journal);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
}

TEST(HistoryFailureMessage, OnlyAFailedStatusGivesAMessage) {
    TempDir dir;
    history::HistoryStore store(dir.path());
    EXPECT_FALSE(gui::HistoryFailureMessage(store, history::Status::Ok()).has_value());
    const auto message =
        gui::HistoryFailureMessage(store, history::Fail(history::Error::LockTimeout, "byte 0"));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, G("历史记录保存失败，请检查程序目录是否可写、磁盘是否已满：\n") +
                                 text::Utf8ToGbk(dir.path().string()));
    EXPECT_EQ(message->buttons, platform::MessageButtons::Ok);
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(gui::TellHistoryFailure(boxes, store, history::Status::Ok()));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(gui::TellHistoryFailure(boxes, store, history::Fail(history::Error::NotFound)));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(HistoryFailureMessage, NamesWhatCouldNotBeDoneToWhichFile) {
    TempDir dir;
    history::HistoryStore store(dir.path());
    const struct {
        history::FileStep step;
        const char* label;
    } cases[] = {
        {history::FileStep::Create, "无法创建文件："},
        {history::FileStep::Open, "无法打开文件："},
        {history::FileStep::Read, "无法读取文件："},
        {history::FileStep::Write, "无法写入文件："},
        {history::FileStep::Remove, "无法删除文件："},
        {history::FileStep::Lock, "文件正被其他程序占用："},
    };
    for (const auto& c : cases) {
        const auto file = dir / "Date.edt";
        const auto message = gui::HistoryFailureMessage(
            store, history::FailOn(history::Error::Io, "x", file, c.step));
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->text, NotSavedOn(dir.path(), c.label, file)) << c.label;
    }
}

}  // namespace
}  // namespace tamsel::test
