// The XP-like drawing: one style for the whole application, frames in RGB 123, 158, 189, and
// text that stays easy to read.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cmath>

#include "MainWindowFixture.h"
#include "gui/common/XpStyle.h"
#include "gui/settings/ShortcutSettingsDialog.h"

namespace tamsel::test {
namespace {

using gui::XpStyle;

// The contrast ratio of two colours as the accessibility guidelines define it: 1 to 21.
double ContrastOf(const QColor& a, const QColor& b) {
    // Each channel in 0 to 1 is made linear, then weighted into a luminance from 0 for black to 1
    // for white.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class XpWindowsTest : public MainWindowFixture {};

TEST_F(XpWindowsTest, EveryControlOfTheWindowsDrawsWithIt) {
    QStyle* const style = QApplication::style();
    // Qt's style is checked by its type. The same pointer after a second UseXpStyle shows that no
    // new style object replaced it.
    ASSERT_NE(qobject_cast<XpStyle*>(style), nullptr);
    gui::UseXpStyle();  // a second call changes nothing
    EXPECT_EQ(QApplication::style(), style);
    Open();
    gui::ShortcutSettingsDialog settings(dir.path(), boxes);
    // Every descendant widget of both windows is checked, so a control with its own style set
    // would fail, and the message names it.
    for (QWidget* top : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&settings)}) {
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            EXPECT_EQ(widget->style(), QApplication::style()) << widget->objectName().toStdString();
        }
    }
}

TEST(XpStyleTest, ButtonsAndFramesCarryTheFrameColour) {
    QPushButton button(QStringLiteral("确定"));
    QGroupBox group(QStringLiteral("常用快递"));
    QLineEdit edit;
    QListWidget list;
    QComboBox box;
    box.setEditable(true);
    struct Case {
        const char* name;
        QWidget* widget;
        QSize size;
    };
    const Case cases[] = {
        {"button", &button, {75, 25}},  {"group box", &group, {164, 111}},
        {"edit", &edit, {146, 18}},     {"list", &list, {163, 100}},
        {"combo box", &box, {146, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->resize(c.size);
        // Each widget is drawn off screen at a fixed size, and its frame is looked for in the
        // resulting image.
        const QImage image = c.widget->grab().toImage();
        // The frame's left edge, at mid-height, within the first pixels of the widget.
        bool found = false;
        // Only the first four columns are searched, since the frame may sit a pixel or two inside
        // the edge. The row is two thirds down: a 25-pixel button is probed at row 16.
        for (int x = 0; x < 4 && !found; ++x) {
            found = image.pixelColor(x, image.height() * 2 / 3) == XpStyle::kFrame;
        }
        EXPECT_TRUE(found) << "left edge: "
                           << image.pixelColor(0, image.height() * 2 / 3).name().toStdString();
    }
}

TEST(XpStyleTest, TextStaysEasyToRead) {
    const QPalette palette = QApplication::palette();
    struct Pair {
        const char* name;
        QColor text;
        QColor background;
    };
    const Pair pairs[] = {
        {"button caption, top of the button", palette.color(QPalette::ButtonText),
         XpStyle::kButtonTop},
        {"button caption, bottom of the button", palette.color(QPalette::ButtonText),
         XpStyle::kButtonBottom},
        {"labels on windows", palette.color(QPalette::WindowText), palette.color(QPalette::Window)},
        {"edits and lists", palette.color(QPalette::Text), palette.color(QPalette::Base)},
        {"selected entries", palette.color(QPalette::HighlightedText),
         palette.color(QPalette::Highlight)},
    };
    for (const Pair& p : pairs) {
        // 4.5 is the lowest ratio the accessibility guidelines accept for normal-sized text at
        // level AA.
        EXPECT_GE(ContrastOf(p.text, p.background), 4.5) << p.name;
    }
    EXPECT_EQ(palette.color(QPalette::Window), XpStyle::kWindow);
}

}  // namespace
}  // namespace tamsel::test
