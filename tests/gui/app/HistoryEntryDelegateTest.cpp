// The history list measures each entry once: the sizes are Qt's own, and a change of font
// measures again.

#include "gui/app/HistoryEntryDelegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTest>

namespace tamsel::test {
namespace {

QListWidget* ListOf(QWidget& window, const QStringList& texts) {
    auto* list = new QListWidget(&window);
    list->setGeometry(2, 159, 163, 224);
    for (const QString& text : texts) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Each row's size, as the list's delegate gives it.
std::vector<QSize> SizesOf(QListWidget& list) {
    std::vector<QSize> sizes;
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();  // as the list gives it
    for (int i = 0; i < list.count(); ++i) {
        sizes.push_back(list.itemDelegate()->sizeHint(option, list.model()->index(i, 0)));
    }
    return sizes;
}

const QStringList kTexts = {QStringLiteral("双击备注(未签收)-1001-顺丰"),
                            QStringLiteral("给妈妈买的生日礼物(已签收)-SF1000000002-顺丰"),
                            QStringLiteral("a(未签收)-1-Ｅ"), QString()};

TEST(HistoryEntryDelegate, SizesAreThoseOfThePlainDelegate) {
    QWidget window;
    QListWidget* plain = ListOf(window, kTexts);
    QListWidget* measured = ListOf(window, kTexts);
    new gui::HistoryEntryDelegate(*measured);
    ASSERT_NE(dynamic_cast<gui::HistoryEntryDelegate*>(measured->itemDelegate()), nullptr);
    window.show();
    EXPECT_EQ(SizesOf(*measured), SizesOf(*plain));
    // Asked again, from what it measured.
    EXPECT_EQ(SizesOf(*measured), SizesOf(*plain));
    EXPECT_GT(SizesOf(*plain)[1].width(), SizesOf(*plain)[0].width());
}

TEST(HistoryEntryDelegate, AnotherFontMeasuresAgain) {
    QWidget window;
    QListWidget* plain = ListOf(window, kTexts);
    QListWidget* measured = ListOf(window, kTexts);
    new gui::HistoryEntryDelegate(*measured);
    window.show();
    const std::vector<QSize> before = SizesOf(*measured);
    QFont larger = measured->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    plain->setFont(larger);
    measured->setFont(larger);
    const std::vector<QSize> after = SizesOf(*measured);
    EXPECT_EQ(after, SizesOf(*plain));
    EXPECT_GT(after[0].height(), before[0].height());
}

// The delegate watches the list for font changes: the list's keys stay the list's, Tab too
// (which a delegate takes for the end of an edit when it filters an editor).
TEST(HistoryEntryDelegate, TheListKeepsItsKeys) {
    QWidget window;
    QListWidget* list = ListOf(window, kTexts);
    new gui::HistoryEntryDelegate(*list);
    auto* next = new QLineEdit(&window);
    next->setGeometry(2, 390, 100, 20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentRow(), 3);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

}  // namespace
}  // namespace tamsel::test
