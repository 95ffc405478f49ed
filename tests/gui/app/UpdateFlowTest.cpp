// The update check of a started main window: the warning, the history reset, the Update
// window and the hand-over to the updater, with the updater bytes the program carries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>

#include "ControlLookup.h"
#include "HeldHistoryLocks.h"
#include "MainWindowFixture.h"
#include "ModalDialogs.h"
#include "core/text/CodePage.h"
#include "gui/history/HistoryFailure.h"
#include "support/Gbk.h"
#include "support/RecordingLauncher.h"
#include "updater/UpdaterImage.h"

namespace tamsel::test {
namespace {

using platform::MessageResult;

class UpdateFlowTest : public MainWindowFixture {
  protected:
    gui::MainWindow& OpenWithLatest(const std::string& latest,
                                    settings::UpdateRoute route = settings::UpdateRoute::Updater) {
        gui::MainWindowServices services = Services();
        services.updateRoute = route;
        services.remoteConfig = {latest, "http://127.0.0.1:9/query?type="};
        services.processLauncher = &launcher;
        services.updaterImage = updater::UpdaterImage();
        window = std::make_unique<gui::MainWindow>(std::move(services));
        window->show();
        return *window;
    }

    // Runs events until the program has been ended; false after half a minute without (a
    // history held by another program makes the start-up wait for it several times).
    bool RunUntilEnded() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (exitCodes.empty() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (exitCodes.empty()) {
            return false;
        }
        Settle();  // the update worker has ended: it posted the end last
        return true;
    }

    // What the Update window showed, and which button the test pressed.
    struct UpdateWindowSeen {
        QString title;
        QSize size;
        QString question;
        QRect questionGeometry;
        QString okCaption;
        QRect okGeometry;
        QString cancelCaption;
        QRect cancelGeometry;
    };
    void PressInUpdateWindow(const char* button, UpdateWindowSeen& seen) {
        OnNextModalDialog([button, &seen](QDialog& dialog) {
            seen.title = dialog.windowTitle();
            seen.size = dialog.size();
            auto* question = Child<QLabel>(dialog, "标签1");
            auto* ok = Child<QPushButton>(dialog, "按钮1");
            auto* cancel = Child<QPushButton>(dialog, "按钮2");
            seen.question = question->text();
            seen.questionGeometry = question->geometry();
            seen.okCaption = ok->text();
            seen.okGeometry = ok->geometry();
            seen.cancelCaption = cancel->text();
            seen.cancelGeometry = cancel->geometry();
            Child<QPushButton>(dialog, button)->click();
        });
    }

    RecordingLauncher launcher;
};

TEST_F(UpdateFlowTest, EqualVersionAsksNothing) {
    OpenWithLatest(deployment::kVersion);
    Settle();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(exitCodes.empty());
}

class DifferentVersionTest : public UpdateFlowTest,
                             public testing::WithParamInterface<const char*> {};

// No order of versions: 1.10 and 1.1 against 1.2 both warn. No ends the program.
TEST_P(DifferentVersionTest, WarnsAndNoEndsTheProgram) {
    StoreRecord("123", G("顺丰"));
    const std::string table = TempDir::ReadFile(dir / "Date.edb");
    boxes.AnswerNext(MessageResult::No);
    OpenWithLatest(GetParam());
    ASSERT_TRUE(RunUntilEnded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, G("更新警告"));
    EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_NE(boxes.shown[0].text.find(G("如有疑问联系邮箱：[")), std::string::npos);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // Nothing was reset.
    EXPECT_EQ(TempDir::ReadFile(dir / "Date.edb"), table);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb.bak"));
    EXPECT_TRUE(launcher.starts.empty());
}

INSTANTIATE_TEST_SUITE_P(Latest, DifferentVersionTest, testing::Values("1.10", "1.1"));

// An installed copy, whose folder belongs to the package manager: the warning says so, and
// the history, the program's folder and the running program are left as they are.
TEST_F(UpdateFlowTest, AnInstalledCopyLeavesTheUpdateToThePackageManager) {
    StoreRecord("123", G("顺丰"));
    const std::string files = HistoryFiles();
    OpenWithLatest("1.3", settings::UpdateRoute::PackageManager);
    // The warning opens on this thread for the update worker, which waits for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (boxes.shown.empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    Settle();
    EXPECT_EQ(boxes.shown[0].title, G("更新警告"));
    EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::Ok);
    EXPECT_NE(boxes.shown[0].text.find(G("软件包管理器")), std::string::npos);
    EXPECT_NE(boxes.shown[0].text.find("[V1.3]"), std::string::npos);
    EXPECT_TRUE(exitCodes.empty()) << "the program goes on";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(HistoryFiles(), files);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb.bak"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Update"));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("双击备注(未签收)-123-顺丰")});
}

TEST_F(UpdateFlowTest, YesResetsTheHistoryThenCancelEnds) {
    StoreRecord("123", G("顺丰"), "2024-01-01 10:00:00\r\n", G("已揽收") + "\r\n");
    const std::string table = TempDir::ReadFile(dir / "Date.edb");
    const std::string blocks = TempDir::ReadFile(dir / "Date.edt");
    boxes.AnswerNext(MessageResult::Yes);
    UpdateWindowSeen seen;
    PressInUpdateWindow("按钮2", seen);

    OpenWithLatest("1.3");
    ASSERT_TRUE(RunUntilEnded());

    EXPECT_EQ(seen.title, QStringLiteral("在线更新"));
    EXPECT_EQ(seen.size, QSize(204, 75));  // the client area inside its 210 x 105 frame
    EXPECT_EQ(seen.question, QStringLiteral("发现新版本[V1.3]是否立即更新？"));
    EXPECT_EQ(seen.questionGeometry, QRect(7, 8, 190, 18));
    EXPECT_EQ(seen.okCaption, QStringLiteral("确定(Y)"));
    EXPECT_EQ(seen.okGeometry, QRect(22, 41, 75, 20));
    EXPECT_EQ(seen.cancelCaption, QStringLiteral("取消(N)"));
    EXPECT_EQ(seen.cancelGeometry, QRect(108, 41, 75, 20));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // The history is empty, the previous pair kept as backups.
    EXPECT_TRUE(StoredEntries().empty());
    EXPECT_EQ(TempDir::ReadFile(dir / "Date.edb.bak"), table);
    EXPECT_EQ(TempDir::ReadFile(dir / "Date.edt.bak"), blocks);
    EXPECT_FALSE(std::filesystem::exists(dir / "Update"));
    EXPECT_TRUE(launcher.starts.empty());
}

// A history that cannot be reset (another program holds its files) is told as any history
// failure is; the Update window follows all the same, and the files stay as they were.
TEST_F(UpdateFlowTest, AHistoryThatCannotBeResetIsToldThenTheUpdateWindowShows) {
    StoreRecord("123", G("顺丰"));
    const std::string table = TempDir::ReadFile(dir / "Date.edb");
    boxes.AnswerNext(MessageResult::Yes);
    UpdateWindowSeen seen;
    PressInUpdateWindow("按钮2", seen);
    {
        HeldHistoryLocks held(dir.path());
        OpenWithLatest("1.3");
        ASSERT_TRUE(RunUntilEnded());
    }

    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, G("更新警告"));
    EXPECT_EQ(boxes.shown[1].text, G("历史记录保存失败，请检查程序目录是否可写、磁盘是否已满：\n") +
                                       text::Utf8ToGbk(dir.path().string()) + "\n" +
                                       G("文件正被其他程序占用：") +
                                       text::Utf8ToGbk((dir / "Date.edb").string()));
    EXPECT_EQ(seen.title, QStringLiteral("在线更新"));
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(TempDir::ReadFile(dir / "Date.edb"), table);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb.bak"));
}

TEST_F(UpdateFlowTest, UpdateWritesTheCarriedUpdaterAndStartsIt) {
    boxes.AnswerNext(MessageResult::Yes);
    UpdateWindowSeen seen;
    PressInUpdateWindow("按钮1", seen);

    OpenWithLatest("1.3");
    ASSERT_TRUE(RunUntilEnded());

    EXPECT_EQ(exitCodes, std::vector<int>{0});
    const auto updater = dir / "Update";
    // Exactly the built updater program.
    const std::string written = TempDir::ReadFile(updater);
    EXPECT_EQ(written.size(), std::filesystem::file_size(TAMSEL_TEST_UPDATER_BINARY));
    EXPECT_TRUE(written == TempDir::ReadFile(TAMSEL_TEST_UPDATER_BINARY));
    EXPECT_TRUE(
        written.starts_with("\x7F"
                            "ELF"));
    struct stat info;
    ASSERT_EQ(::stat(updater.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, updater);
    EXPECT_EQ(launcher.starts[0].arguments,
              std::vector<std::string>{"http://127.0.0.1:9/TamselExpress.zip,"
                                       "http://127.0.0.1:9/336_280.htm,空"});
}

// The version line is item 1 of the remote configuration, not the title's version.
TEST_F(UpdateFlowTest, AboutShowsTheLatestVersion) {
    boxes.AnswerNext(MessageResult::No);
    OpenWithLatest("1.3");
    ASSERT_TRUE(RunUntilEnded());
    QString versionLine;
    OnNextModalDialog([&versionLine](QDialog& dialog) {
        versionLine = Child<QLabel>(dialog, "标签_版本")->text();
        dialog.reject();
    });
    window->Dispatch(gui::Command::About);
    EXPECT_EQ(versionLine, QStringLiteral("1.3测试版"));
}

}  // namespace
}  // namespace tamsel::test
