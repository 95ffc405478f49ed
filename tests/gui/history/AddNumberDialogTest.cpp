/*
 * Tests AddNumberDialog through its named child widgets. Open builds the dialog with three inputs:
 * the scripted message boxes, the numbers already listed, and a store callback. The callback
 * appends each number and company pair to `stored`, or refuses without recording when `storeWorks`
 * is false. Add types a number and clicks 确定, the same path a user takes. The tests check the
 * form's layout and the 81-item company box. They also check refusals shown through `messages`,
 * what reaches the store, and whether the dialog closes and what provisionalEntry and addedNumber
 * then report.
 */
#include "gui/history/AddNumberDialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ControlLookup.h"
#include "gui/common/QtText.h"
#include "support/Gbk.h"
#include "support/ScriptedMessageBoxes.h"

namespace tamsel::gui {
namespace {

using test::Child;

using test::G;

// Turns a UTF-8 literal into a QString so widget texts can be compared with the source strings.
QString Name(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One successful call of the store callback; the defaulted == lets a whole vector of calls be
// checked in one EXPECT_EQ.
struct StoredRecord {
    text::Text number, company;
    bool operator==(const StoredRecord&) const = default;
};

class AddNumberDialogTest : public testing::Test {
  protected:
    // `numbers`: the listed records' numbers.
    std::unique_ptr<AddNumberDialog> Open(std::vector<text::Text> numbers = {}) {
        // A refusal returns false before anything is recorded, so `stored` only ever holds the
        // calls that succeeded.
        auto dialog = std::make_unique<AddNumberDialog>(
            messages, std::move(numbers),
            [this](const text::Text& number, const text::Text& company) {
                if (!storeWorks) {
                    return false;
                }
                stored.push_back({number, company});
                return true;
            });
        // The dialog is shown so that isVisible can tell an open dialog from one closed by a
        // button.
        dialog->show();
        return dialog;
    }

    // Types the number and presses 确定.
    static void Add(AddNumberDialog& dialog, const text::Text& number) {
        // The text is set directly, with no key events, and the click then runs the dialog's
        // checks.
        Child<QLineEdit>(dialog, "编辑框_增加单号")->setText(ToQString(number));
        Child<QPushButton>(dialog, "按钮1_确定")->click();
    }

    test::ScriptedMessageBoxes messages;
    std::vector<StoredRecord> stored;
    // Tests set this to false to make the store refuse; it is read on each call, so it can be
    // changed while the dialog is open.
    bool storeWorks = true;
};

TEST_F(AddNumberDialogTest, ControlsStandWhereTheFormPutsThem) {
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), Name("增加窗口"));
    EXPECT_EQ(dialog->size(), QSize(210, 116));  // 216 x 146 with its frame
    struct Control {
        const char* name;
        QRect geometry;
        const char* caption;  // nullptr: not checked here
    };
    // A nullptr caption skips the text check, while "" requires the edit to be empty.
    const Control controls[] = {
        {"标签_支持快递", {23, 17, 61, 13}, "快递：(81)"},  // the form's "快递：" after the fill
        {"组合框_快递", {93, 14, 95, 20}, nullptr},        {"标签1", {23, 50, 61, 13}, "单号："},
        {"编辑框_增加单号", {92, 48, 95, 18}, ""},         {"按钮1_确定", {21, 80, 75, 25}, "确定"},
        {"按钮_取消", {115, 79, 75, 25}, "取消"},
    };
    for (const Control& c : controls) {
        auto* widget = Child<QWidget>(*dialog, c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        // Labels and line edits are read by their own text(); anything else is taken to be a push
        // button.
        if (c.caption == nullptr) {
            continue;
        }
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            caption = label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            caption = edit->text();
        } else {
            caption = qobject_cast<QPushButton*>(widget)->text();
        }
        EXPECT_EQ(caption, Name(c.caption)) << c.name;
    }
}

TEST_F(AddNumberDialogTest, CompanyBoxHoldsTheCatalogueWithTheFirstItemShown) {
    auto dialog = Open();
    auto* box = Child<QComboBox>(*dialog, "组合框_快递");
    // The box gets the full catalogue before the test sees it, and item 0 is current.
    ASSERT_EQ(box->count(), 81);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(ToGbk(box->currentText()), G("A-安捷"));
    EXPECT_EQ(ToGbk(box->itemText(46)), G("S-申通"));
    EXPECT_EQ(ToGbk(box->itemText(80)), G("Z-芝麻开门"));
}

TEST_F(AddNumberDialogTest, AnEmptyNumberIsRefused) {
    auto dialog = Open();
    // An empty number gets one Ok message, stores nothing and leaves the dialog open.
    Add(*dialog, "");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, G("快递单号不能为空！"));
    EXPECT_EQ(messages.shown[0].title, G("信息："));
    EXPECT_EQ(messages.shown[0].buttons, platform::MessageButtons::Ok);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
}

// Each typed value, "  777 " or "1234" behind a full-width space, matches a listed number once its
// blanks are dropped, so each is refused.
TEST_F(AddNumberDialogTest, AListedNumberIsRefusedComparedWithoutBlanks) {
    // Listed as 双击备注(未签收)-1234-顺丰, 礼物(已签收)-777-圆通 and 12-25(未签收)-555-韵达.
    auto dialog = Open({"1234", "777", "555"});
    for (const text::Text& typed :
         {text::Text("1234"), text::Text("  777 "), G("　1234"), text::Text("555")}) {
        // Cleared for each value so that each one is shown to produce exactly one message.
        messages.shown.clear();
        Add(*dialog, typed);
        ASSERT_EQ(messages.shown.size(), 1u) << test::Utf8(typed);
        EXPECT_EQ(messages.shown[0].text, G("历史记录框中已经有此单号！"));
    }
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(dialog->isVisible());
}

// The number goes to the store with its blanks, " 5678 ". The company comes from the item "S-顺丰"
// as the part after the hyphen, "顺丰". The provisional entry joins the two as " 5678 -顺丰".
TEST_F(AddNumberDialogTest, StoresTheNumberAsTypedAndTheCompanyUpperCased) {
    auto dialog = Open({"1234"});
    auto* box = Child<QComboBox>(*dialog, "组合框_快递");
    box->setCurrentIndex(box->findText(Name("S-顺丰")));
    Add(*dialog, " 5678 ");

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(stored, (std::vector<StoredRecord>{{" 5678 ", G("顺丰")}}));
    EXPECT_EQ(dialog->provisionalEntry(), G(" 5678 -顺丰"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

// The edit text "x-ems" gives "ems" after its last hyphen, upper-cased to "EMS", while the
// provisional entry still uses the chosen item's name, ＥＳＭ.
TEST_F(AddNumberDialogTest, ATypedCompanyIsStoredUpperCasedAfterItsLastHyphen) {
    auto dialog = Open();
    auto* box = Child<QComboBox>(*dialog, "组合框_快递");
    box->setCurrentIndex(box->findText(Name("E-ＥＳＭ")));
    box->lineEdit()->selectAll();
    box->lineEdit()->insert(QStringLiteral("x-ems"));
    Add(*dialog, "A1");

    EXPECT_EQ(stored, (std::vector<StoredRecord>{{"A1", "EMS"}}));
    // The provisional entry names the selected list item, not the typed text.
    EXPECT_EQ(dialog->provisionalEntry(), G("A1-ＥＳＭ"));
}

// Three blanks are not empty, so the empty check lets them through. They match no listed number
// and are stored as typed, with the first item's company, 安捷.
TEST_F(AddNumberDialogTest, ANumberOfBlanksPassesTheEmptyTest) {
    auto dialog = Open({"1234"});
    Add(*dialog, "   ");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(stored, (std::vector<StoredRecord>{{"   ", G("安捷")}}));
}

// A refused store keeps the dialog open with the typed number and no provisional entry. A second
// click succeeds once the store works, sets addedNumber and closes.
TEST_F(AddNumberDialogTest, ANumberThatCouldNotBeStoredKeepsTheDialogOpen) {
    storeWorks = false;
    auto dialog = Open();
    Add(*dialog, "5678");
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(dialog->isVisible()) << "not closed as if it had worked";
    EXPECT_TRUE(dialog->provisionalEntry().empty());
    EXPECT_EQ(Child<QLineEdit>(*dialog, "编辑框_增加单号")->text(), QStringLiteral("5678"));
    // Once the store works again the same press adds it.
    storeWorks = true;
    Child<QPushButton>(*dialog, "按钮1_确定")->click();
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(dialog->addedNumber(), "5678");
    EXPECT_FALSE(dialog->isVisible());
}

// The popup must be at least as wide as the longest item's size hint, and that hint is wider than
// the closed box.
TEST_F(AddNumberDialogTest, TheDropDownShowsTheLongestNameWhole) {
    auto dialog = Open();
    auto* box = Child<QComboBox>(*dialog, "组合框_快递");
    QCoreApplication::processEvents();  // the width follows the items once they are in
    box->showPopup();
    QAbstractItemView* view = box->view();
    EXPECT_TRUE(view->isVisible());
    EXPECT_GT(view->sizeHintForColumn(0), box->width()) << "the longest name is wider than the box";
    EXPECT_GE(view->viewport()->width(), view->sizeHintForColumn(0));
    box->hidePopup();
}

// Cancel rejects and closes the dialog without calling the store or setting a provisional entry.
TEST_F(AddNumberDialogTest, CancelStoresNothing) {
    auto dialog = Open();
    Child<QLineEdit>(*dialog, "编辑框_增加单号")->setText(QStringLiteral("5678"));
    Child<QPushButton>(*dialog, "按钮_取消")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(dialog->provisionalEntry().empty());
}

}  // namespace
}  // namespace tamsel::gui
