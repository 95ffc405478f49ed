/*
 * Tests RemarkDialog for one history entry. Open passes a save callback that appends each remark
 * it is given to `saved` and returns the fixture's `outcome`, so a test sets Saved, RecordGone or
 * NotWritten before opening. Save fills the remark edit and clicks 确定. The tests cover the layout
 * and caption font, the remark prefilled from the entry and the trimming before a save. They also
 * cover how each outcome decides the message, the dialog result and whether the window stays open.
 */
#include "gui/history/RemarkDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ControlLookup.h"
#include "gui/common/QtText.h"
#include "support/Gbk.h"
#include "support/ScriptedMessageBoxes.h"

namespace tamsel::gui {
namespace {

using test::Child;

using test::G;

// Turns a UTF-8 literal into a QString for comparing widget texts.
QString Name(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class RemarkDialogTest : public testing::Test {
  protected:
    // The remark is recorded before the outcome is returned, so `saved` shows what was handed over
    // even when the outcome is a failure.
    std::unique_ptr<RemarkDialog> Open(const text::Text& entry) {
        auto dialog = std::make_unique<RemarkDialog>(
            entry,
            [this](const text::Text& remark) {
                saved.push_back(remark);
                return outcome;
            },
            messages);
        dialog->show();
        return dialog;
    }

    // Fills the edit without key events, then clicks 确定 to start the save.
    static void Save(RemarkDialog& dialog, const text::Text& remark) {
        Child<QLineEdit>(dialog, "编辑框_备注内容")->setText(ToQString(remark));
        Child<QPushButton>(dialog, "按钮_确定")->click();
    }

    test::ScriptedMessageBoxes messages;
    std::vector<text::Text> saved;
    // The default lets tests that don't care about failures save successfully.
    RemarkSaved outcome = RemarkSaved::Saved;
};

TEST_F(RemarkDialogTest, ControlsStandWhereTheFormPutsThem) {
    auto dialog = Open(G("双击备注(未签收)-1234-顺丰"));
    EXPECT_EQ(dialog->windowTitle(), Name("添加备注"));
    EXPECT_EQ(dialog->size(), QSize(225, 104));  // 231 x 134 with its frame
    auto* caption = Child<QLabel>(*dialog, "标签1");
    ASSERT_NE(caption, nullptr);
    // Every widget is checked for position, and the caption label also for its font family, pixel
    // size and bold weight.
    EXPECT_EQ(caption->geometry(), QRect(15, 8, 198, 16));
    EXPECT_EQ(caption->text(), Name("★备注内容★"));
    EXPECT_EQ(caption->font().family(), Name("新宋体"));
    EXPECT_EQ(caption->font().pixelSize(), 14);
    EXPECT_TRUE(caption->font().bold());
    EXPECT_EQ(Child<QLineEdit>(*dialog, "编辑框_备注内容")->geometry(), QRect(14, 35, 200, 20));
    auto* ok = Child<QPushButton>(*dialog, "按钮_确定");
    auto* cancel = Child<QPushButton>(*dialog, "按钮_取消");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(29, 66, 75, 25));
    EXPECT_EQ(ok->text(), Name("确定"));
    EXPECT_EQ(cancel->geometry(), QRect(125, 65, 75, 25));
    EXPECT_EQ(cancel->text(), Name("取消"));
}

// The prefill is the entry's text before its first "(": "书(上册)(未签收)-1234-顺丰" gives "书", and an
// entry with no parenthesis gives an empty edit.
TEST_F(RemarkDialogTest, PrefillsTheRemarkLabelOfTheEntry) {
    struct Case {
        std::string entry, expected;
    };
    const Case cases[] = {
        {G("双击备注(未签收)-1234-顺丰"), G("双击备注")},
        {G("给妈妈(已签收)-1234-顺丰"), G("给妈妈")},
        {G("书(上册)(未签收)-1234-顺丰"), G("书")},
        {"no parenthesis-1234-x", ""},
    };
    for (const Case& c : cases) {
        auto dialog = Open(c.entry);
        EXPECT_EQ(ToGbk(Child<QLineEdit>(*dialog, "编辑框_备注内容")->text()), c.expected)
            << test::Utf8(c.entry);
    }
}

// Both ordinary and full-width blanks are removed from both ends before the callback sees the
// remark.
TEST_F(RemarkDialogTest, SavesTheRemarkWithoutSurroundingBlanks) {
    auto dialog = Open(G("双击备注(未签收)-1234-顺丰"));
    Save(*dialog, G(" 　给妈妈 　"));
    EXPECT_EQ(saved, std::vector<text::Text>{G("给妈妈")});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

// Blanks alone trim to an empty remark, which is still passed to the callback rather than skipped.
TEST_F(RemarkDialogTest, AnEmptyRemarkIsSavedAsEmpty) {
    auto dialog = Open(G("给妈妈(未签收)-1234-顺丰"));
    Save(*dialog, "   ");
    EXPECT_EQ(saved, std::vector<text::Text>{""});
}

// The callback is still called once. RecordGone then brings one message, and the dialog closes as
// Rejected.
TEST_F(RemarkDialogTest, SaysSoWhenTheRecordIsGone) {
    outcome = RemarkSaved::RecordGone;
    auto dialog = Open(G("双击备注(未签收)-1234-顺丰"));
    Save(*dialog, G("新备注"));
    EXPECT_EQ(saved, std::vector<text::Text>{G("新备注")});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, G("该单号已不在历史记录中，备注未保存！"));
    EXPECT_EQ(messages.shown[0].title, G("信息："));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// With NotWritten the dialog shows nothing itself and stays open with the typed remark, so the
// user can try again.
TEST_F(RemarkDialogTest, ARemarkThatCouldNotBeWrittenKeepsTheDialogOpen) {
    outcome = RemarkSaved::NotWritten;
    auto dialog = Open(G("双击备注(未签收)-1234-顺丰"));
    Save(*dialog, G("新备注"));
    EXPECT_EQ(saved, std::vector<text::Text>{G("新备注")});
    EXPECT_TRUE(messages.shown.empty()) << "the store's owner tells why";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ToGbk(Child<QLineEdit>(*dialog, "编辑框_备注内容")->text()), G("新备注"));
}

// The window must be active for focus to land. The whole prefill is then selected, so typing
// "gift" replaces it, for both a 未签收 and an 已签收 entry.
TEST_F(RemarkDialogTest, OpensWithThePrefilledTextSelectedSoTypingReplacesIt) {
    for (const char* entry : {"双击备注(未签收)-1234-顺丰", "给妈妈(已签收)-1234-顺丰"}) {
        SCOPED_TRACE(entry);
        auto dialog = Open(G(entry));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        auto* edit = Child<QLineEdit>(*dialog, "编辑框_备注内容");
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_FALSE(edit->text().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("gift"));
        EXPECT_EQ(edit->text(), QStringLiteral("gift"));
    }
}

// Cancel closes the dialog without calling the callback, even with text in the edit.
TEST_F(RemarkDialogTest, CancelSavesNothing) {
    auto dialog = Open(G("双击备注(未签收)-1234-顺丰"));
    Child<QLineEdit>(*dialog, "编辑框_备注内容")->setText(QStringLiteral("x"));
    Child<QPushButton>(*dialog, "按钮_取消")->click();
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace tamsel::gui
