/*
 * Tests ShortcutSettingsDialog, which edits six captions stored as Button1 to Button6 under [常用查询]
 * in a Config.ini in the directory it is given. A radio button picks the slot, and choosing a
 * company sets that slot's label in a working copy. Only 更改 writes the file, emits captionsSaved,
 * sets savedCaptions and closes; 取消 drops the working copy. LabelTexts reads the six labels, and
 * ChooseItem makes a choice the way a keyboard user does.
 */
#include "gui/settings/ShortcutSettingsDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "ControlLookup.h"
#include "gui/common/QtText.h"
#include "support/Gbk.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"

namespace tamsel::gui {
namespace {

using test::Child;

using test::G;
using test::TempDir;

QString Name(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class ShortcutSettingsDialogTest : public testing::Test {
  protected:
    // The dialog reads its directory when it is built, so any file a test writes must be written
    // before Open.
    std::unique_ptr<ShortcutSettingsDialog> Open() {
        auto dialog = std::make_unique<ShortcutSettingsDialog>(dir.path(), messages);
        dialog->show();
        return dialog;
    }

    // Label 标签_常用1 lands at index 0, so slot n is index n-1.
    static std::vector<text::Text> LabelTexts(QWidget& dialog) {
        std::vector<text::Text> texts;
        for (int slot = 1; slot <= 6; ++slot) {
            const std::string name = "标签_常用" + std::to_string(slot);
            texts.push_back(ToGbk(Child<QLabel>(dialog, name.c_str())->text()));
        }
        return texts;
    }

    // Chooses a list item the way the user does from the keyboard: the item is made current
    // silently, then Down opens the list on it and Enter takes it, which the box reports.
    static void ChooseItem(QComboBox& box, int index) {
        // findText returns -1 for a missing item, so a misspelled item name stops the test here.
        ASSERT_GE(index, 0);
        box.setCurrentIndex(index);
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_Return);
        // Checks that the key clicks left the intended item current and did not move it.
        ASSERT_EQ(box.currentIndex(), index);
    }

    static int IndexOf(QComboBox& box, const char* utf8Item) {
        return box.findText(Name(utf8Item));
    }

    TempDir dir;
    test::ScriptedMessageBoxes messages;
};

TEST_F(ShortcutSettingsDialogTest, ControlsStandWhereTheFormPutsThem) {
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), Name("常用配置"));
    EXPECT_EQ(dialog->size(), QSize(211, 204));  // 217 x 234 with its frame
    auto* group = Child<QGroupBox>(*dialog, "分组框1");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->geometry(), QRect(5, 4, 203, 196));
    EXPECT_TRUE(group->title().isEmpty());

    struct Control {
        const char* name;
        QRect geometry;
        const char* caption;  // nullptr: not checked here
    };
    const Control controls[] = {
        {"单选框1", {13, 20, 74, 13}, "常用查询1"},
        {"单选框2", {13, 38, 74, 13}, "常用查询2"},
        {"单选框3", {13, 56, 74, 13}, "常用查询3"},
        {"单选框4", {13, 74, 74, 13}, "常用查询4"},
        {"单选框5", {13, 92, 74, 13}, "常用查询5"},
        {"单选框6", {13, 112, 74, 13}, "常用查询6"},
        {"标签_常用1", {107, 20, 80, 13}, nullptr},
        {"标签_常用2", {107, 38, 80, 13}, nullptr},
        {"标签_常用3", {107, 56, 80, 13}, nullptr},
        {"标签_常用4", {107, 74, 80, 13}, nullptr},
        {"标签_常用5", {107, 92, 80, 13}, nullptr},
        {"标签_常用6", {107, 112, 80, 13}, nullptr},
        {"标签1", {16, 132, 56, 24}, "常用查询："},
        {"组合框_配置", {75, 134, 117, 20}, nullptr},
        {"超级按钮_修改", {31, 160, 67, 24}, "更改(&G)"},
        {"超级按钮_取消", {105, 160, 67, 24}, "取消(&Q)"},
    };
    for (const Control& c : controls) {
        auto* widget = Child<QWidget>(*dialog, c.name);
        ASSERT_NE(widget, nullptr);
        // Every control sits directly in the group box, so the geometries are in the group's
        // coordinates.
        EXPECT_EQ(widget->parentWidget(), group) << c.name;
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        if (c.caption == nullptr) {
            continue;
        }
        auto* label = qobject_cast<QLabel*>(widget);
        // Radio and push buttons are both read through QAbstractButton, and a caption such as
        // "更改(&G)" is compared with its & marker.
        const QString caption =
            label != nullptr ? label->text() : qobject_cast<QAbstractButton*>(widget)->text();
        EXPECT_EQ(caption, Name(c.caption)) << c.name;
    }
    // Slot 1 is the selected slot when the dialog opens.
    EXPECT_TRUE(Child<QRadioButton>(*dialog, "单选框1")->isChecked());
    EXPECT_TRUE(Child<QComboBox>(*dialog, "组合框_配置")->isEditable());
}

TEST_F(ShortcutSettingsDialogTest, CompanyBoxHoldsTheCatalogueWithTheFirstItemShown) {
    auto dialog = Open();
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    ASSERT_EQ(box->count(), 81);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(ToGbk(box->currentText()), G("A-安捷"));
    EXPECT_EQ(ToGbk(box->itemText(8)), G("E-ＥＳＭ"));
    EXPECT_EQ(ToGbk(box->itemText(46)), G("S-申通"));
    // The item that follows S-申通 is S-顺丰, which later tests choose by name.
    EXPECT_EQ(ToGbk(box->itemText(47)), G("S-顺丰"));
    EXPECT_EQ(ToGbk(box->itemText(80)), G("Z-芝麻开门"));
}

TEST_F(ShortcutSettingsDialogTest, WithoutAFileAllLabelsAreEmpty) {
    auto dialog = Open();
    // With no file, all six labels are empty and the captions equal a default-constructed set.
    EXPECT_EQ(LabelTexts(*dialog), std::vector<text::Text>(6));
    EXPECT_EQ(dialog->captions(), settings::ShortcutCaptions{});
}

TEST_F(ShortcutSettingsDialogTest, LabelsShowTheSavedCaptions) {
    // Only Button1, 3 and 6 are present, so labels 2, 4 and 5 stay empty.
    TempDir::WriteFile(dir / "Config.ini",
                       G("[常用查询]\r\nButton1=顺丰\r\nButton3=韵达\r\nButton6=申通\r\n"));
    auto dialog = Open();
    EXPECT_EQ(LabelTexts(*dialog),
              (std::vector<text::Text>{G("顺丰"), "", G("韵达"), "", "", G("申通")}));
}

// Picking slot 3 and then "Z-中通" changes label 3 to "中通" and leaves the file byte for byte as
// written.
TEST_F(ShortcutSettingsDialogTest, ChoosingACompanyChangesOnlyTheSelectedSlot) {
    const std::string file = G("[常用查询]\r\nButton1=顺丰\r\nButton3=韵达\r\n");
    TempDir::WriteFile(dir / "Config.ini", file);
    auto dialog = Open();
    Child<QRadioButton>(*dialog, "单选框3")->click();
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    ChooseItem(*box, IndexOf(*box, "Z-中通"));

    // The name alone, without initial and hyphen.
    EXPECT_EQ(LabelTexts(*dialog), (std::vector<text::Text>{G("顺丰"), "", G("中通"), "", "", ""}));
    EXPECT_EQ(TempDir::ReadFile(dir / "Config.ini"), file) << "only 更改 writes the file";
    EXPECT_TRUE(messages.shown.empty());
}

// Typing in the edit and a programmatic setCurrentIndex(5) change no label. The count stays 81, so
// the typed text was not added as an item.
TEST_F(ShortcutSettingsDialogTest, OnlyAnItemChosenByTheUserCounts) {
    auto dialog = Open();
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("S-"));
    box->setCurrentIndex(5);  // not the user's choice
    EXPECT_EQ(LabelTexts(*dialog), std::vector<text::Text>(6));
    EXPECT_EQ(box->count(), 81);
}

// The cases run in order on slot 4, so the empty case expects the label set by the case before it.
TEST_F(ShortcutSettingsDialogTest, EnterInTheCompanyBoxChoosesTheTypedCompanyAndDoesNotSave) {
    struct Case {
        const char* typed;
        const char* label;  // what the selected slot shows afterwards
    };
    const Case cases[] = {
        {"顺丰", "顺丰"},    // a name as typed
        {"Y-圆通", "圆通"},  // an item's text, typed
        {" 韵达 ", "韵达"},  // blanks around it
        {"鑫飞鸿物流快递", "鑫飞鸿物流快递"},
        {"", "鑫飞鸿物流快递"},  // nothing typed: nothing chosen
    };
    auto dialog = Open();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    Child<QRadioButton>(*dialog, "单选框4")->click();
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box->setFocus();
        box->lineEdit()->setText(Name(c.typed));
        // Return goes to whichever widget holds focus, the editable box's own edit, as it would
        // from a real keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(box->lineEdit()->text(), Name(c.typed)) << "the typed text stays";
        EXPECT_EQ(LabelTexts(*dialog)[3], G(c.label));
        EXPECT_TRUE(dialog->isVisible()) << "Enter does not save and close";
        EXPECT_FALSE(std::filesystem::exists(dir / "Config.ini"));
        EXPECT_TRUE(messages.shown.empty());
    }
    // The first slot is untouched after all five presses.
    EXPECT_EQ(LabelTexts(*dialog)[0], "") << "only the selected slot";
}

// Return on a radio button or on 取消 neither saves nor closes.
TEST_F(ShortcutSettingsDialogTest, EnterElsewhereInTheWindowDoesNotSaveEither) {
    auto dialog = Open();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (const char* control : {"单选框2", "超级按钮_取消"}) {
        SCOPED_TRACE(control);
        Child<QWidget>(*dialog, control)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(std::filesystem::exists(dir / "Config.ini"));
        EXPECT_TRUE(messages.shown.empty());
    }
}

// Slot 1, the default, gets 顺丰 and slot 6 gets ＥＳＭ. The save writes all six keys in order with
// CRLF endings, and empty slots are written as "Button2=". The same captions come out through
// savedCaptions and the one signal argument.
TEST_F(ShortcutSettingsDialogTest, SavingWritesAllSixKeysAndHandsTheCaptionsOut) {
    auto dialog = Open();
    QSignalSpy saved(dialog.get(), &ShortcutSettingsDialog::captionsSaved);
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    ChooseItem(*box, IndexOf(*box, "S-顺丰"));
    Child<QRadioButton>(*dialog, "单选框6")->click();
    ChooseItem(*box, IndexOf(*box, "E-ＥＳＭ"));
    Child<QPushButton>(*dialog, "超级按钮_修改")->click();

    EXPECT_EQ(TempDir::ReadFile(dir / "Config.ini"),
              G("[常用查询]\r\nButton1=顺丰\r\nButton2=\r\nButton3=\r\nButton4=\r\nButton5=\r\n"
                "Button6=ＥＳＭ\r\n"));
    const settings::ShortcutCaptions expected{G("顺丰"), "", "", "", "", G("ＥＳＭ")};
    ASSERT_TRUE(dialog->savedCaptions().has_value());
    EXPECT_EQ(*dialog->savedCaptions(), expected);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).value<settings::ShortcutCaptions>(), expected);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, G("恭喜,配置设置成功！"));
    EXPECT_EQ(messages.shown[0].title, G("信息："));
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

// The existing CONFIG.INI is read and rewritten in place. Button2 keeps its first place and the
// missing keys follow it, Button1, 3, 4, 5 and 6. No Config.ini or config.ini is created.
TEST_F(ShortcutSettingsDialogTest, AnExistingUpperCaseFileIsTheOneReadAndWritten) {
    TempDir::WriteFile(dir / "CONFIG.INI", G("[常用查询]\r\nButton2=圆通\r\n"));
    auto dialog = Open();
    EXPECT_EQ(LabelTexts(*dialog), (std::vector<text::Text>{"", G("圆通"), "", "", "", ""}));
    Child<QRadioButton>(*dialog, "单选框2")->click();
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    ChooseItem(*box, IndexOf(*box, "Y-韵达"));
    Child<QPushButton>(*dialog, "超级按钮_修改")->click();

    EXPECT_EQ(TempDir::ReadFile(dir / "CONFIG.INI"),
              G("[常用查询]\r\nButton2=韵达\r\nButton1=\r\nButton3=\r\nButton4=\r\nButton5=\r\n"
                "Button6=\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Config.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "config.ini"));
}

// Cancel rejects without a file, a signal, savedCaptions or a message.
TEST_F(ShortcutSettingsDialogTest, CancelDiscardsTheWorkingCopy) {
    auto dialog = Open();
    QSignalSpy saved(dialog.get(), &ShortcutSettingsDialog::captionsSaved);
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    ChooseItem(*box, IndexOf(*box, "S-顺丰"));
    Child<QPushButton>(*dialog, "超级按钮_取消")->click();

    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->savedCaptions().has_value());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "Config.ini"));
    EXPECT_TRUE(messages.shown.empty());
}

// A directory named Config.ini makes the save fail. One failure message follows, with no signal
// and no savedCaptions. The window stays open, still showing the working copy.
TEST_F(ShortcutSettingsDialogTest, AFailedSaveIsNotReportedAsSuccess) {
    // A folder where the file should be: it can be neither read nor replaced.
    std::filesystem::create_directory(dir / "Config.ini");
    auto dialog = Open();
    QSignalSpy saved(dialog.get(), &ShortcutSettingsDialog::captionsSaved);
    auto* box = Child<QComboBox>(*dialog, "组合框_配置");
    ChooseItem(*box, IndexOf(*box, "S-顺丰"));
    Child<QPushButton>(*dialog, "超级按钮_修改")->click();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, G("配置保存失败，请检查程序目录是否可写！"));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(dialog->savedCaptions().has_value());
    EXPECT_TRUE(dialog->isVisible()) << "the window stays open with the working copy";
    EXPECT_EQ(LabelTexts(*dialog)[0], G("顺丰"));
}

}  // namespace
}  // namespace tamsel::gui
