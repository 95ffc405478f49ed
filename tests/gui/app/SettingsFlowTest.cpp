// The settings window "常用配置" opened from the main window.

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "ModalDialogs.h"
#include "core/settings/ShortcutConfig.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

// Helpers for driving the settings window from inside OnNextModalDialog while it runs modally.
class SettingsFlowTest : public MainWindowFixture {
  public:
    // In the settings window: slot `slot` (1-based) gets the list item `item`, then 更改.
    static void ChooseAndSave(QDialog& dialog, int slot, const QString& item) {
        dialog.findChild<QRadioButton*>(QStringLiteral("单选框%1").arg(slot))->setChecked(true);
        auto* box = dialog.findChild<QComboBox*>(QStringLiteral("组合框_配置"));
        // findText gives -1 when the item is missing. ASSERT_GE then returns from this helper
        // only, before anything is chosen or saved.
        const int index = box->findText(item);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice,
        // so it is emitted by hand to reach the dialog's handler.
        Q_EMIT box->activated(index);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("超级按钮_修改")),
                          Qt::LeftButton);
    }

    // Searches every top-level menu for the settings item by its text; returns null if no menu has
    // it.
    QAction* SettingsMenuItem() {
        for (QAction* top : window->menuBar()->actions()) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == QStringLiteral("常用配置(&C)")) {
                    return item;
                }
            }
        }
        return nullptr;
    }
};

TEST_F(SettingsFlowTest, SavingUpdatesTheMainButtonsAtOnce) {
    Open();
    // The answer must be registered before ToolbarClicked(7) opens the dialog with exec(). The
    // queued poll then runs inside that modal loop. Slot 3 is 1-based, so it shows up on
    // shortcutButtons[2].
    OnNextModalDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("常用配置"));
        ChooseAndSave(dialog, 3, QStringLiteral("D-德邦物流"));
    });
    window->Menus().ToolbarClicked(7);
    EXPECT_EQ(Form().shortcutButtons[2]->text(), QStringLiteral("德邦物流"));
    EXPECT_EQ(Form().shortcutButtons[0]->text(), QString());
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, G("恭喜,配置设置成功！"));
    EXPECT_EQ(settings::LoadShortcutCaptions(dir.path())[2], G("德邦物流"));

    // The new button puts its company into the box.
    QTest::mouseClick(Form().shortcutButtons[2], Qt::LeftButton);
    EXPECT_EQ(Form().companyBox->currentText(), QStringLiteral("D-德邦物流"));
}

TEST_F(SettingsFlowTest, TheMenuItemOpensTheSameWindow) {
    Open();
    OnNextModalDialog([](QDialog& dialog) { ChooseAndSave(dialog, 1, QStringLiteral("Z-中通")); });
    QAction* item = SettingsMenuItem();
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(Form().shortcutButtons[0]->text(), QStringLiteral("中通"));
}

// A saved caption for slot 1 is in place before the window opens. Choosing another item and
// rejecting must keep that caption and show no message box.
TEST_F(SettingsFlowTest, ClosingWithoutSavingLeavesTheButtons) {
    settings::ShortcutCaptions captions;
    captions[0] = G("顺丰");
    ASSERT_TRUE(settings::SaveShortcutCaptions(dir.path(), captions).ok());
    Open();
    OnNextModalDialog([](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QStringLiteral("单选框1"))->setChecked(true);
        auto* box = dialog.findChild<QComboBox*>(QStringLiteral("组合框_配置"));
        Q_EMIT box->activated(box->findText(QStringLiteral("Y-圆通")));
        dialog.reject();
    });
    window->Menus().ToolbarClicked(7);
    EXPECT_EQ(Form().shortcutButtons[0]->text(), QStringLiteral("顺丰"));
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace tamsel::test
