/*
 * Tests FillCompanyBox, which fills a combo box with the 81-item catalogue and, when given a
 * label, appends the count to it. The fill lets pending events run between items. Zero-delay
 * timers therefore act in the middle of a fill: reading the count, deleting the box or deleting
 * the label. The tests then check whether the fill finishes or stops.
 */
#include "gui/tracking/CompanyBox.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "gui/common/QtText.h"
#include "support/Gbk.h"

namespace tamsel::gui {
namespace {

using test::G;

TEST(CompanyBox, FillsTheCatalogueInOrderAndCountsIt) {
    QComboBox box;
    box.setEditable(true);
    QLabel label(QStringLiteral("快递："));
    // The label "快递：" becomes "快递：(81)" once all items are in.
    FillCompanyBox(box, &label);
    ASSERT_EQ(box.count(), 81);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(ToGbk(box.currentText()), G("A-安捷"));
    EXPECT_EQ(ToGbk(box.itemText(8)), G("E-ＥＳＭ"));
    EXPECT_EQ(ToGbk(box.itemText(46)), G("S-申通"));
    EXPECT_EQ(ToGbk(box.itemText(80)), G("Z-芝麻开门"));
    EXPECT_EQ(ToGbk(label.text()), G("快递：(81)"));
}

TEST(CompanyBox, PendingEventsRunDuringTheFill) {
    QComboBox box;
    int countSeenByTimer = -1;
    // A zero-delay timer only runs when events are processed. A count from 1 to 80 therefore shows
    // that events are handled during the fill, after at least one item.
    QTimer::singleShot(0, &box, [&] { countSeenByTimer = box.count(); });
    FillCompanyBox(box, nullptr);
    EXPECT_GE(countSeenByTimer, 1);
    EXPECT_LT(countSeenByTimer, 81) << "the event ran while items were still being added";
}

TEST(CompanyBox, StopsWhenTheBoxIsDestroyedDuringTheFill) {
    auto* window = new QWidget;
    auto* box = new QComboBox(window);
    QLabel label(QStringLiteral("快递："));
    // With the box gone the fill must stop: the label keeps its text without a count and the
    // window has no combo box left.
    QTimer::singleShot(0, window, [&] { delete box; });
    FillCompanyBox(*box, &label);
    EXPECT_EQ(ToGbk(label.text()), G("快递：")) << "no count for a fill that did not finish";
    EXPECT_TRUE(window->findChildren<QComboBox*>().isEmpty());
    delete window;
}

TEST(CompanyBox, FinishesWhenTheLabelIsDestroyedDuringTheFill) {
    QComboBox box;
    auto* label = new QLabel;
    QPointer<QLabel> watch(label);
    // Losing the label does not stop the fill: all 81 items still go into the box.
    QTimer::singleShot(0, &box, [&] { delete label; });
    FillCompanyBox(box, label);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(box.count(), 81);
}

}  // namespace
}  // namespace tamsel::gui
