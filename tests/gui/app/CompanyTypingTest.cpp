// Typing into the three company boxes (the main window's, the settings window's and the
// add-number dialog's): the list opens while typing, but the typed text stays until the user
// picks an item, whatever ends the typing (Enter, Tab, Escape, a click elsewhere, an input
// method's commit).

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "MainWindowFixture.h"
#include "gui/history/AddNumberDialog.h"
#include "gui/settings/ShortcutSettingsDialog.h"

namespace tamsel::test {
namespace {

enum class Box { Main, Settings, AddNumber };

std::string NameOf(Box box) {
    switch (box) {
        case Box::Main:
            return "Main";
        case Box::Settings:
            return "Settings";
        case Box::AddNumber:
            return "AddNumber";
    }
    return {};
}

// A list open over the windows: the box's own drop-down or any list that typing opened.
QAbstractItemView* OpenList() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() ||
            (top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)) {
            continue;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(top)) {
            return view;
        }
        if (auto* view = top->findChild<QAbstractItemView*>()) {
            return view;
        }
    }
    return nullptr;
}

class CompanyTypingTest : public MainWindowFixture, public testing::WithParamInterface<Box> {
  public:
    void SetUp() override {
        switch (GetParam()) {
            case Box::Main:
                Open();
                host = window.get();
                box = Form().companyBox;
                elsewhere = Form().numberBox;
                next = Form().numberBox;
                label = Form().numberLabel;
                break;
            case Box::Settings:
                dialog = std::make_unique<gui::ShortcutSettingsDialog>(dir.path(), boxes);
                host = dialog.get();
                box = host->findChild<QComboBox*>(QStringLiteral("组合框_配置"));
                elsewhere = host->findChild<QWidget*>(QStringLiteral("单选框2"));
                next = host->findChild<QWidget*>(QStringLiteral("超级按钮_修改"));
                label = host->findChild<QLabel*>(QStringLiteral("标签1"));
                break;
            case Box::AddNumber:
                dialog = std::make_unique<gui::AddNumberDialog>(
                    boxes, std::vector<text::Text>{}, [this](const text::Text&, const text::Text&) {
                        ++added;
                        return true;
                    });
                host = dialog.get();
                box = host->findChild<QComboBox*>(QStringLiteral("组合框_快递"));
                elsewhere = host->findChild<QWidget*>(QStringLiteral("编辑框_增加单号"));
                next = elsewhere;
                label = host->findChild<QLabel*>(QStringLiteral("标签1"));
                break;
        }
        ASSERT_NE(box, nullptr);
        ASSERT_NE(elsewhere, nullptr);
        ASSERT_NE(label, nullptr);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host));
        ASSERT_EQ(box->count(), 81);
    }

    void TearDown() override {
        if (OpenList() != nullptr) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        dialog.reset();
    }

    // Focus in the box with its text selected, as after a click into it.
    void StartTyping() {
        if (OpenList() != nullptr) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        host->activateWindow();
        box->setFocus();
        box->lineEdit()->selectAll();
    }

    // Each character to whichever widget has the keyboard then, as a keyboard delivers it.
    static void Type(const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
            } else {  // no key of its own: a key event that carries the character
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
            }
        }
    }

    static void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // An input method's events go to the object that has the focus.
    static void Compose(const QString& preedit, const QString& commit) {
        QObject* target = QGuiApplication::focusObject();
        ASSERT_NE(target, nullptr);
        QInputMethodEvent composing(preedit, {});
        QCoreApplication::sendEvent(target, &composing);
        QInputMethodEvent committing;
        committing.setCommitString(commit);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &committing);
    }

    QString Text() const { return box->lineEdit()->text(); }

    QWidget* host = nullptr;
    QComboBox* box = nullptr;
    QWidget* elsewhere = nullptr;  // a control that takes the focus when clicked
    QLabel* label = nullptr;       // a place that does not
    QWidget* next = nullptr;       // the control below the box that the user goes on to
    std::unique_ptr<QDialog> dialog;
    int added = 0;
};

TEST_P(CompanyTypingTest, TypingOpensTheListWithNothingHighlighted) {
    for (const QString& typed : {QStringLiteral("shunfeng"), QStringLiteral("顺丰"),
                                 QStringLiteral("S-顺丰"), QStringLiteral("yd")}) {
        SCOPED_TRACE(typed.toStdString());
        StartTyping();
        Type(typed);
        EXPECT_EQ(Text(), typed);
        QAbstractItemView* list = OpenList();
        ASSERT_NE(list, nullptr) << "typing opens the list";
        EXPECT_EQ(list->model()->rowCount(), 81) << "the whole list, as the box holds it";
        EXPECT_FALSE(list->selectionModel()->hasSelection()) << "no item waits for Enter";
        // Every name shows whole, also the longest.
        EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
        // The control below, where the user clicks next, stays free.
        const QRect nextRect(next->mapToGlobal(QPoint(0, 0)), next->size());
        EXPECT_FALSE(list->geometry().intersects(nextRect));
        EXPECT_GE(list->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y());
    }
}

TEST_P(CompanyTypingTest, TypedTextStaysWhateverEndsTheTyping) {
    struct Ending {
        const char* name;
        std::function<void(CompanyTypingTest&)> act;
        bool boxKeepsFocus;
    };
    const Ending endings[] = {
        {"Enter", [](CompanyTypingTest&) { Key(Qt::Key_Return); }, true},
        {"keypad Enter", [](CompanyTypingTest&) { Key(Qt::Key_Enter); }, true},
        {"Tab", [](CompanyTypingTest&) { Key(Qt::Key_Tab); }, false},
        {"Escape", [](CompanyTypingTest&) { Key(Qt::Key_Escape); }, true},
        {"click on another control",
         [](CompanyTypingTest& t) { QTest::mouseClick(t.elsewhere, Qt::LeftButton); }, false},
        {"click on a label",
         [](CompanyTypingTest& t) { QTest::mouseClick(t.label, Qt::LeftButton); }, true},
    };
    for (const QString& typed : {QStringLiteral("shunfeng"), QStringLiteral("顺丰"),
                                 QStringLiteral("S-顺丰"), QStringLiteral("yd")}) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(typed.toStdString() + ", then " + ending.name);
            StartTyping();
            Type(typed);
            ASSERT_NE(OpenList(), nullptr);
            ending.act(*this);
            EXPECT_EQ(Text(), typed);
            EXPECT_EQ(OpenList(), nullptr) << "the list closed";
            EXPECT_EQ(box->hasFocus(), ending.boxKeepsFocus);
            EXPECT_TRUE(host->isVisible()) << "nothing else happened";
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(added, 0);
        }
    }
}

TEST_P(CompanyTypingTest, EnterOnTypedTextWithTheListClosedKeepsIt) {
    StartTyping();
    Type(QStringLiteral("yunda"));
    Key(Qt::Key_Escape);
    ASSERT_EQ(OpenList(), nullptr);
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("yunda"));
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_P(CompanyTypingTest, ArrowsThenEnterPickAnItem) {
    struct Case {
        QString typed;
        std::vector<Qt::Key> arrows;
        QString picked;
    };
    const Case cases[] = {
        // The first arrow lands on the item the typed text leads to.
        {QStringLiteral("shun"), {Qt::Key_Down}, QStringLiteral("S-顺丰")},
        {QStringLiteral("顺"), {Qt::Key_Down, Qt::Key_Down}, QStringLiteral("S-速尔")},
        {QStringLiteral("zhongt"),
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up},
         QStringLiteral("Z-中铁快运")},
        // Text that leads nowhere starts at the top.
        {QStringLiteral("yd"), {Qt::Key_Down, Qt::Key_Down}, QStringLiteral("A-安信达")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QSignalSpy picks(box, &QComboBox::activated);
        StartTyping();
        Type(c.typed);
        for (Qt::Key arrow : c.arrows) {
            Key(arrow);
        }
        EXPECT_EQ(Text(), c.typed) << "arrows alone change nothing";
        Key(Qt::Key_Return);
        EXPECT_EQ(Text(), c.picked);
        EXPECT_EQ(box->currentText(), c.picked);
        EXPECT_EQ(box->currentIndex(), box->findText(c.picked));
        ASSERT_EQ(picks.count(), 1);
        EXPECT_EQ(picks.at(0).at(0).toInt(), box->findText(c.picked));
        EXPECT_EQ(OpenList(), nullptr);
    }
}

TEST_P(CompanyTypingTest, AClickOnAnItemPicksIt) {
    // Also the item that is current already: a pick replaces typed text in any case.
    for (const QString& item : {QStringLiteral("A-安捷"), QStringLiteral("S-顺丰")}) {
        SCOPED_TRACE(item.toStdString());
        QSignalSpy picks(box, &QComboBox::activated);
        StartTyping();
        Type(QStringLiteral("sh"));
        QAbstractItemView* list = OpenList();
        ASSERT_NE(list, nullptr);
        const QModelIndex index = list->model()->index(box->findText(item), 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        EXPECT_EQ(Text(), item);
        EXPECT_EQ(box->currentIndex(), index.row());
        EXPECT_EQ(picks.count(), 1);
        EXPECT_EQ(OpenList(), nullptr);
    }
}

TEST_P(CompanyTypingTest, InputMethodTextReachesTheBoxWhole) {
    StartTyping();
    box->lineEdit()->clear();
    // A composition shows in the edit without being its text yet.
    QInputMethodEvent composing(QStringLiteral("shun"), {});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composing);
    EXPECT_EQ(Text(), QString());
    Compose(QStringLiteral("shun"), QStringLiteral("顺丰"));
    EXPECT_EQ(Text(), QStringLiteral("顺丰"));
    ASSERT_NE(OpenList(), nullptr);
    // The list that opened does not take the next composition away from the box.
    Compose(QStringLiteral("kuaidi"), QStringLiteral("快递"));
    EXPECT_EQ(Text(), QStringLiteral("顺丰快递"));
    Compose(QStringLiteral("xinfeihong"), QStringLiteral("鑫飞鸿物流快递"));
    EXPECT_EQ(Text(), QStringLiteral("顺丰快递鑫飞鸿物流快递"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("顺丰快递鑫飞鸿物流快递"));
    EXPECT_EQ(OpenList(), nullptr);
}

TEST_P(CompanyTypingTest, TypingIntoTheBoxsOwnOpenListGoesToTheBox) {
    StartTyping();
    box->lineEdit()->clear();
    box->showPopup();
    ASSERT_NE(OpenList(), nullptr);
    Type(QStringLiteral("yt"));
    EXPECT_EQ(Text(), QStringLiteral("yt"));
    Compose(QStringLiteral("yuan"), QStringLiteral("圆通"));
    EXPECT_EQ(Text(), QStringLiteral("yt圆通"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(), QStringLiteral("yt圆通"));
}

INSTANTIATE_TEST_SUITE_P(AllBoxes, CompanyTypingTest,
                         testing::Values(Box::Main, Box::Settings, Box::AddNumber),
                         [](const testing::TestParamInfo<Box>& info) {
                             return NameOf(info.param);
                         });

}  // namespace
}  // namespace tamsel::test
