// The menus', toolbar's and tray menu's commands, the exit confirmation and the About window.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "Deployment.h"
#include "MainWindowFixture.h"
#include "ModalDialogs.h"
#include "gui/app/ContactLinks.h"
#include "gui/app/MainMenus.h"
#include "gui/app/MainTexts.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

using platform::MessageResult;

class MainWindowCommandsTest : public MainWindowFixture {
  public:
    // Top-menu captions must match exactly, leading spaces and mnemonic included. When either
    // caption is missing, a nonfatal failure is recorded and nullptr is returned.
    QAction* MenuItem(const QString& top, const QString& item) {
        for (QAction* menu : window->menuBar()->actions()) {
            if (menu->text() != top) {
                continue;
            }
            for (QAction* action : menu->menu()->actions()) {
                if (action->text() == item) {
                    return action;
                }
            }
        }
        ADD_FAILURE() << "no menu item " << item.toStdString();
        return nullptr;
    }

    QAction* TrayItem(const QString& item) {
        for (QAction* action : window->Menus().TrayMenu()->actions()) {
            if (action->text() == item) {
                return action;
            }
        }
        ADD_FAILURE() << "no tray item " << item.toStdString();
        return nullptr;
    }

    // A click on the toolbar button at `index`.
    void ClickToolbar(int index) {
        // The toolbar's action list includes separators, so indexes line up with ToolbarCommandOf.
        // Clicking the widget for the action sends the click through the real tool button.
        QAction* action = Form().toolbar->actions().at(index);
        ASSERT_FALSE(action->isSeparator());
        QTest::mouseClick(Form().toolbar->widgetForAction(action), Qt::LeftButton);
    }

    bool NothingHappened() const {
        // True while no message box, opened link or program end has been recorded.
        return boxes.shown.empty() && shell.opened.empty() && exitCodes.empty();
    }
};

TEST(ContactTextsTest, GbkConstantsSpellTheirTexts) {
    // The constants hold GBK bytes; G turns the UTF-8 source literals into the same encoding for
    // comparison.
    EXPECT_EQ(gui::texts::kConfirmExitText, G("您确定要退出？"));
    EXPECT_EQ(gui::texts::kConfirmExitTitle, G("询问"));
    EXPECT_EQ(gui::texts::kAdvancedSettingsText, G("正在开发新功能,精彩在后哦~~"));
    EXPECT_EQ(gui::texts::kChatSiteText, G("点击这里给我发消息"));
    EXPECT_EQ(gui::texts::kTestReleaseSuffix, G("测试版"));
}

TEST(ContactTextsTest, LinksAreBuiltFromTheDeploymentValues) {
    // The mail link is the base, a fixed path and query, then the encoded address. The chat link
    // appends the number and the GBK site text. The overloads without arguments must equal these
    // built from the deployment values.
    EXPECT_EQ(gui::FeedbackMailLink("https://mail.example", "ZW5j"),
              "https://mail.example/cgi-bin/qm_share?t=qm_mailme&email=ZW5j");
    EXPECT_EQ(gui::ChatLink("12345"),
              "tencent://message/?uin=12345&Site=" + G("点击这里给我发消息"));
    EXPECT_EQ(gui::FeedbackMailLink(),
              gui::FeedbackMailLink(deployment::kMailBaseUrl, deployment::kMailEncodedAddress));
    EXPECT_EQ(gui::ChatLink(), gui::ChatLink(deployment::kImNumber));
}

TEST(ToolbarCommandTest, IndexesMapToTheirCommands) {
    using gui::Command;
    // Separator indexes 0, 5, 8 and 11, plus -1, 13 and 14, all map to Nothing; the other indexes
    // each map to one command.
    const std::pair<int, Command> cases[] = {
        {-1, Command::Nothing},         {0, Command::Nothing},
        {1, Command::AddNumber},        {2, Command::DeleteChecked},
        {3, Command::CheckAll},         {4, Command::UncheckAll},
        {5, Command::Nothing},          {6, Command::AdvancedSettings},
        {7, Command::ShortcutSettings}, {8, Command::Nothing},
        {9, Command::Feedback},         {10, Command::About},
        {11, Command::Nothing},         {12, Command::Exit},
        {13, Command::Nothing},         {14, Command::Nothing},
    };
    for (const auto& [index, command] : cases) {
        EXPECT_EQ(gui::ToolbarCommandOf(index), command) << index;
    }
}

// Every way to end the program goes through the same question.
struct ExitRoute {
    const char* name;
    // Performs one way of asking to end the program, on the fixture given to it.
    std::function<void(MainWindowCommandsTest&)> ask;
};

// The parameter indexes Routes(); Range(0, 4) covers all four routes.
class ExitRouteTest : public MainWindowCommandsTest, public testing::WithParamInterface<int> {
  public:
    static const std::vector<ExitRoute>& Routes() {
        // A function-local static, built on first use and shared by every parameter instance.
        static const std::vector<ExitRoute> routes = {
            {"close box", [](MainWindowCommandsTest& t) { t.window->close(); }},
            {"file menu",
             [](MainWindowCommandsTest& t) {
                 t.MenuItem(QStringLiteral("  文件(&A)"), QStringLiteral("退出(&E)"))->trigger();
             }},
            {"tray menu",
             [](MainWindowCommandsTest& t) { t.TrayItem(QStringLiteral("退出(&E)"))->trigger(); }},
            {"toolbar 12", [](MainWindowCommandsTest& t) { t.ClickToolbar(12); }},
        };
        return routes;
    }
};

TEST_P(ExitRouteTest, CancelKeepsTheWindowOpen) {
    const ExitRoute& route = Routes()[std::size_t(GetParam())];
    SCOPED_TRACE(route.name);
    Open();
    // Cancel is scripted before the route runs, since the route shows the question at once.
    boxes.AnswerNext(MessageResult::Cancel);
    route.ask(*this);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const platform::Message& asked = boxes.shown[0];
    EXPECT_EQ(asked.text, G("您确定要退出？"));
    EXPECT_EQ(asked.title, G("询问"));
    EXPECT_EQ(asked.buttons, platform::MessageButtons::OkCancel);
    EXPECT_EQ(asked.icon, platform::MessageIcon::Question);
    EXPECT_TRUE(exitCodes.empty());
    // Even by the close box, a cancelled question must leave the window shown and record no exit
    // code.
    EXPECT_TRUE(window->isVisible());
}

TEST_P(ExitRouteTest, OkEndsTheProgramWithCodeZero) {
    const ExitRoute& route = Routes()[std::size_t(GetParam())];
    SCOPED_TRACE(route.name);
    Open();
    boxes.AnswerNext(MessageResult::Ok);
    route.ask(*this);
    EXPECT_EQ(boxes.shown.size(), 1u);
    // OK reaches endProgram exactly once, with code 0.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(AllRoutes, ExitRouteTest, testing::Range(0, 4));

TEST_F(MainWindowCommandsTest, OkOnTheCloseBoxEndsTheRunningEventLoopWithCodeZero) {
    // The real endProgram here calls QCoreApplication::exit, so the test checks that the exit path
    // ends a running event loop.
    window = std::make_unique<gui::MainWindow>([this] {
        auto services = Services();
        services.endProgram = [](int code) { QCoreApplication::exit(code); };
        return services;
    }());
    window->show();
    boxes.AnswerNext(MessageResult::Ok);
    // The close is posted with a zero delay so that it runs inside exec; called earlier, exit
    // would run before any loop existed to end.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    // A guard, so that a missing end fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    // After 10 seconds the guard exits with 99, so a missing program end fails the EXPECT below
    // instead of hanging.
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(MainWindowCommandsTest, AdvancedSettingsOnlyShowsItsMessage) {
    Open();
    // Toolbar index 6 is AdvancedSettings: one plain OK box, with no link opened and no program
    // end.
    ClickToolbar(6);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, G("正在开发新功能,精彩在后哦~~"));
    EXPECT_EQ(boxes.shown[0].title, G("信息："));
    EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::None);
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(MainWindowCommandsTest, SeparatorsAndOpenDoNothing) {
    Open();
    for (int index : {0, 5, 8, 11, 13}) {
        // The separator indexes, and 13, which is past the last command, must all do nothing.
        window->Menus().ToolbarClicked(index);
    }
    MenuItem(QStringLiteral("  文件(&A)"), QStringLiteral("打开(&O)"))->trigger();
    // Processing events gives anything posted a chance to appear before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(NothingHappened());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowCommandsTest, FeedbackOpensTheMailLinkFromMenuAndToolbar) {
    Open();
    // The link is built by hand from the deployment values, independently of FeedbackMailLink.
    const text::Text link =
        std::string(deployment::kMailBaseUrl) +
        "/cgi-bin/qm_share?t=qm_mailme&email=" + deployment::kMailEncodedAddress;
    MenuItem(QStringLiteral("  帮助(&H)"), QStringLiteral("意见反馈(&B)"))->trigger();
    ClickToolbar(9);
    // The menu item and toolbar index 9 each open the same link once.
    EXPECT_EQ(shell.opened, (std::vector<std::string>{link, link}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainWindowCommandsTest, AboutWindowShowsVersionAndOpensTheChatLink) {
    Open();
    bool seen = false;
    OnNextModalDialog([&](QDialog& about) {
        seen = true;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("关于程序"));
        EXPECT_EQ(about.size(), QSize(266, 187));
        auto* version = about.findChild<QLabel*>(QStringLiteral("标签_版本"));
        auto* text = about.findChild<QLabel*>(QStringLiteral("标签_关于"));
        auto* picture = about.findChild<QLabel*>(QStringLiteral("图片框2"));
        // ASSERT inside the lambda returns only from the handler; `seen` is already set at that
        // point.
        ASSERT_TRUE(version && text && picture);
        EXPECT_EQ(version->text(), QStringLiteral("1.2测试版"));
        EXPECT_EQ(version->geometry(), QRect(7, 9, 250, 18));
        EXPECT_EQ(text->geometry(), QRect(7, 40, 250, 64));
        EXPECT_FALSE(text->text().isEmpty());
        EXPECT_EQ(picture->geometry(), QRect(61, 115, 138, 29));
        EXPECT_FALSE(picture->pixmap().isNull());
        // Where the history and Config.ini are, whole, to be read or copied.
        auto* folderLabel = about.findChild<QLabel*>(QStringLiteral("标签_文件位置"));
        auto* folder = about.findChild<QLineEdit*>(QStringLiteral("编辑框_文件位置"));
        ASSERT_TRUE(folderLabel && folder);
        EXPECT_EQ(folderLabel->text(), QStringLiteral("文件位置："));
        // The folder box shows the temporary program directory, in the same form as the path.
        EXPECT_EQ(folder->text(), QString::fromStdString(dir.path().string()));
        EXPECT_TRUE(folder->isReadOnly());
        EXPECT_TRUE(about.rect().contains(folder->geometry())) << "inside the window";
        EXPECT_TRUE(about.rect().contains(folderLabel->geometry()));
        // Clicking the picture opens the chat link; rejecting the dialog then returns control to
        // the test.
        QTest::mouseClick(picture, Qt::LeftButton);
        about.reject();
    });
    ClickToolbar(10);
    // `seen` proves that the modal dialog actually opened and that the handler ran.
    EXPECT_TRUE(seen);
    EXPECT_EQ(shell.opened, std::vector<std::string>{gui::ChatLink()});
}

TEST_F(MainWindowCommandsTest, AboutOpensFromTheHelpMenuAndTheTrayMenu) {
    Open();
    // The Help menu item and the tray menu item are two ways to reach the same About window.
    const QAction* items[] = {
        MenuItem(QStringLiteral("  帮助(&H)"), QStringLiteral("关于程序(&A)")),
        TrayItem(QStringLiteral("关于(&A)"))};
    for (const QAction* item : items) {
        QString title;
        OnNextModalDialog([&](QDialog& about) {
            title = about.windowTitle();
            about.reject();
        });
        // The array holds const pointers, and trigger needs a non-const one.
        const_cast<QAction*>(item)->trigger();
        EXPECT_EQ(title, QStringLiteral("关于程序"));
    }
    // The picture was never clicked, so no link was opened, and no box or program end was
    // recorded.
    EXPECT_TRUE(NothingHappened());
}

}  // namespace
}  // namespace tamsel::test
