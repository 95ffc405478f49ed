// The company picker and the six shortcut buttons of the main window.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "MainWindowFixture.h"
#include "core/settings/ShortcutConfig.h"
#include "core/tracking/Catalogue.h"
#include "gui/app/ShortcutButton.h"
#include "gui/common/QtText.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

// A main-window fixture that can write the six shortcut captions to Config.ini before the window
// is opened.
class CompanyControlsTest : public MainWindowFixture {
  public:
    // Captions are given as UTF-8 literals and stored through G. A failed save is recorded as a
    // fatal failure.
    void WriteCaptions(const std::array<const char*, 6>& utf8) {
        settings::ShortcutCaptions captions;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            captions[i] = G(utf8[i]);
        }
        ASSERT_TRUE(settings::SaveShortcutCaptions(dir.path(), captions).ok());
    }
};

// The box must list CompanyListItems exactly: all 81 entries in catalogue order, with index 0
// selected and the count label showing the total.
TEST_F(CompanyControlsTest, BoxHoldsTheCatalogueInOrderWithTheFirstSelected) {
    Open();
    QComboBox* box = Form().companyBox;
    const QStringList expected = gui::ToQStringList(tracking::CompanyListItems());
    ASSERT_EQ(expected.size(), 81);
    ASSERT_EQ(box->count(), 81);
    for (int i = 0; i < box->count(); ++i) {
        EXPECT_EQ(box->itemText(i), expected[i]) << i;
    }
    EXPECT_EQ(box->itemText(0), QStringLiteral("A-安捷"));
    EXPECT_EQ(box->itemText(8), QStringLiteral("E-ＥＳＭ"));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("A-安捷"));
    EXPECT_EQ(Form().companyCountLabel->text(), QStringLiteral("快递：(81)"));
}

// Each button shows its caption as written, including the empty fourth one.
TEST_F(CompanyControlsTest, ButtonsTakeTheirCaptionsFromConfigIni) {
    WriteCaptions({"顺丰", "圆通", "德邦物流", "", "ESM", "申通"});
    Open();
    const QStringList expected = {QStringLiteral("顺丰"),     QStringLiteral("圆通"),
                                  QStringLiteral("德邦物流"), QString(),
                                  QStringLiteral("ESM"),      QStringLiteral("申通")};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Form().shortcutButtons[std::size_t(i)]->text(), expected[i]) << i;
    }
}

TEST_F(CompanyControlsTest, WithoutConfigIniAllSixButtonsAreEmpty) {
    Open();
    for (QPushButton* button : Form().shortcutButtons) {
        EXPECT_EQ(button->text(), QString()) << button->objectName().toStdString();
    }
}

// A click puts CompanyDisplayText of the button's caption into the box's edit field. The list
// selection stays at index 0, and an empty caption gives a lone hyphen.
TEST_F(CompanyControlsTest, ShortcutPutsTheDisplayTextOfItsCaptionIntoTheBox) {
    WriteCaptions({"顺丰", "圆通", "德邦物流", "", "ESM", "申通"});
    Open();
    struct Case {
        int slot;
        QString boxText;
    };
    const Case cases[] = {
        {0, QStringLiteral("S-顺丰")},
        {2, QStringLiteral("D-德邦物流")},
        {3, QStringLiteral("-")},  // an empty caption leaves a lone hyphen
        {4, QStringLiteral("E-ESM")},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(Form().shortcutButtons[std::size_t(c.slot)], Qt::LeftButton);
        EXPECT_EQ(Form().companyBox->currentText(), c.boxText) << c.slot;
        EXPECT_EQ(Form().companyBox->lineEdit()->text(),
                  gui::ToQString(tracking::CompanyDisplayText(
                      gui::ToGbk(Form().shortcutButtons[std::size_t(c.slot)]->text()))));
        EXPECT_EQ(Form().companyBox->currentIndex(), 0) << "the list selection stays";
    }
}

// Which captions are cut depends on the button's width and font in this layout. With these
// captions, only slots 1 and 4 are expected to be cut.
TEST_F(CompanyControlsTest, LongCaptionsAreCutOnTheRightWithTheWholeCaptionAsTooltip) {
    WriteCaptions({"顺丰", "鑫飞鸿物流快递", "宅急送", "", "广东邮政物流", "ESM"});
    Open();
    struct Case {
        int slot;
        bool cut;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {4, true}, {5, false}};
    for (const Case& c : cases) {
        auto* button =
            qobject_cast<gui::ShortcutButton*>(Form().shortcutButtons[std::size_t(c.slot)]);
        ASSERT_NE(button, nullptr);
        const QString caption = button->text();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(button->IsCaptionCut(), c.cut);
        const QString shown = button->ShownCaption();
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "cut on the right";
            // Removing the trailing ellipsis must leave a prefix of the caption, so text is only
            // ever dropped from the right. The shown text must also fit within the button.
            EXPECT_TRUE(caption.startsWith(shown.chopped(1)));
            EXPECT_LT(button->fontMetrics().horizontalAdvance(shown), button->width());
        } else {
            EXPECT_EQ(shown, caption);
        }
        // Hovering: the whole caption as tooltip, only for a cut one.
        const QPoint middle = button->rect().center();
        // A ToolTip help event is sent straight to the button at its centre, since no real mouse
        // hovers in these tests.
        QHelpEvent hover(QEvent::ToolTip, middle, button->mapToGlobal(middle));
        QCoreApplication::sendEvent(button, &hover);
        EXPECT_EQ(QToolTip::isVisible(), c.cut);
        if (c.cut) {
            EXPECT_EQ(QToolTip::text(), caption);
        }
        // The tooltip is hidden so the next case starts with none visible.
        QToolTip::hideText();
        // The button still puts its whole caption into the box.
        QTest::mouseClick(button, Qt::LeftButton);
        // Even for a cut button, the click passes the whole caption, not the shown text.
        EXPECT_EQ(gui::ToGbk(Form().companyBox->currentText()),
                  tracking::CompanyDisplayText(gui::ToGbk(caption)));
    }
}

// Setting the edit text from code must not open the list. Any visible top-level widget whose type
// is not a plain window fails the check.
TEST_F(CompanyControlsTest, SettingTheTextInCodeDoesNotOpenTheList) {
    Open();
    Form().companyBox->setEditText(QStringLiteral("S-顺丰"));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && top->windowType() != Qt::Window)
            << top->metaObject()->className();
    }
}

}  // namespace
}  // namespace tamsel::test
