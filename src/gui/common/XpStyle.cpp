/*
 * Paints the program's XP-like look as a proxy over Fusion. drawPrimitive and drawComplexControl
 * catch button panels, frames, group boxes and combo boxes and paint them with the helpers here;
 * every other element goes to Fusion. subControlRect shifts a group box's title right, and
 * DrawGroupBox takes that shifted rectangle back through the same virtual call to cut the frame
 * around the title. UseXpStyle installs the style and its palette for the whole application.
 */
#include "gui/common/XpStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace tamsel::gui {
namespace {

constexpr QColor kHoverGlow{248, 179, 48};  // the warm rim of a button under the mouse
// A pressed button's fill runs dark at the top to light at the bottom, the reverse of the resting
// fill.
constexpr QColor kPressedTop{214, 224, 234};
constexpr QColor kPressedBottom{243, 246, 249};
constexpr QColor kDisabledFrame{201, 213, 224};
constexpr QColor kDisabledFill{245, 244, 234};
// Corner radius of buttons, group boxes and non-editable combo boxes; the hover rim uses one less
// so it follows inside the outline.
constexpr qreal kRadius = 3.0;
constexpr int kGroupTitleIndent = 6;

// A one-pixel outline on pixel centres, so straight edges keep the exact colour.
QRectF OutlineOf(const QRect& rect) {
    // Example: a 75×25 rect at 0,0 gives an outline from 0.5,0.5 sized 74×24, so a one-pixel pen
    // covers pixel columns 0 to 74 exactly.
    return QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Picks one of three fills: flat when disabled, the reversed gradient when sunken or checked, else
// the resting gradient; the hover rim is only drawn on enabled buttons.
void DrawButtonPanel(const QStyleOption& option, QPainter& painter) {
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool pressed = option.state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    const QRectF outline = OutlineOf(option.rect);
    QLinearGradient fill(outline.topLeft(), outline.bottomLeft());
    if (!enabled) {
        fill.setColorAt(0, kDisabledFill);
        fill.setColorAt(1, kDisabledFill);
    } else if (pressed) {
        fill.setColorAt(0, kPressedTop);
        fill.setColorAt(1, kPressedBottom);
    } else {
        fill.setColorAt(0, XpStyle::kButtonTop);
        fill.setColorAt(1, XpStyle::kButtonBottom);
    }
    // Saved and restored, so the antialiasing, pen and brush set here do not carry into what the
    // caller draws next, such as the button's label.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(enabled ? XpStyle::kFrame : kDisabledFrame, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, kRadius, kRadius);
    // The warm rim is drawn one pixel inside the frame, and not while pressed, so a pressed button
    // shows only its pressed fill.
    if (hovered && !pressed) {
        painter.setPen(QPen(kHoverGlow, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
    painter.restore();
}

void DrawFrame(const QStyleOption& option, QPainter& painter, qreal radius) {
    painter.save();
    // Antialiasing only for rounded corners; square frames stay on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    const bool enabled = option.state & QStyle::State_Enabled;
    painter.setPen(QPen(enabled ? XpStyle::kFrame : kDisabledFrame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(OutlineOf(option.rect), radius, radius);
    painter.restore();
}

}  // namespace

XpStyle::XpStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("xp"));
}

// Starts from Fusion's palette; the disabled Window and Button colours are set too, so disabled
// controls keep the same warm grey background.
QPalette XpStyle::standardPalette() const {
    QPalette palette = QProxyStyle::standardPalette();
    palette.setColor(QPalette::Window, kWindow);
    palette.setColor(QPalette::Button, kWindow);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(49, 106, 197));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Window, kWindow);
    palette.setColor(QPalette::Disabled, QPalette::Button, kWindow);
    return palette;
}

void XpStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    switch (element) {
        case PE_PanelButtonCommand:
        case PE_PanelButtonTool:
            // A tool button at rest, neither hovered, sunken nor checked, gets no panel at all.
            if (element == PE_PanelButtonTool &&
                !(option->state & (State_MouseOver | State_Sunken | State_On))) {
                return;  // tool buttons at rest are flat, as on the toolbar
            }
            DrawButtonPanel(*option, *painter);
            return;
        case PE_FrameGroupBox:
            DrawFrame(*option, *painter, kRadius);
            return;
        case PE_FrameLineEdit:
        case PE_Frame:
            DrawFrame(*option, *painter, 0);
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void XpStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                 QPainter* painter, const QWidget* widget) const {
    // Only when the option really is a group-box option; any other goes to Fusion unchanged.
    if (control == CC_GroupBox) {
        if (const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            DrawGroupBox(*group, *painter, widget);
            return;
        }
    }
    // Fusion draws the whole combo box first and this frame is painted over its edge: square for
    // an editable box, like a line edit, rounded otherwise, like a button.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            box != nullptr && box->frame) {
            DrawFrame(*option, *painter, box->editable ? 0 : kRadius);
        }
    }
}

QSize XpStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ToolButton) {
        // Captioned toolbar buttons sit close together, so more of them keep their caption.
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            tool != nullptr && tool->toolButtonStyle == Qt::ToolButtonTextBesideIcon &&
            !tool->text.isEmpty()) {
            // Example: a text-beside-icon button Fusion sizes at 80 wide becomes 72.
            result.rwidth() -= 8;
        }
    }
    return result;
}

QRect XpStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                              SubControl subControl, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_GroupBox && subControl == SC_GroupBoxLabel) {
        // DrawGroupBox gets this rectangle through the same virtual call, so the frame gap follows
        // the shifted title.
        rect.translate(kGroupTitleIndent, 0);  // the title stands in the frame's top line
    }
    return rect;
}

void XpStyle::DrawGroupBox(const QStyleOptionGroupBox& option, QPainter& painter,
                           const QWidget* widget) const {
    if (option.subControls & SC_GroupBoxFrame) {
        QRect frame = subControlRect(CC_GroupBox, &option, SC_GroupBoxFrame, widget);
        QRect title;
        // The title rectangle stays an invalid default QRect when there is no label or no text,
        // and then no clip is set below.
        if ((option.subControls & SC_GroupBoxLabel) && !option.text.isEmpty()) {
            title = subControlRect(CC_GroupBox, &option, SC_GroupBoxLabel, widget);
            // The frame's top line moves to the title's vertical middle; for a title from y 0 to
            // 15, the centre is 7 and the frame starts there.
            frame.setTop(title.center().y());
        }
        painter.save();
        if (title.isValid()) {
            // The title, widened two pixels on each side, is cut out of the clip, so the line
            // stops short of the text.
            painter.setClipRegion(QRegion(option.rect) - QRegion(title.adjusted(-2, 0, 2, 0)));
        }
        QStyleOption frameOption(option);
        frameOption.rect = frame;
        DrawFrame(frameOption, painter, kRadius);
        painter.restore();
    }
    QStyleOptionGroupBox rest(option);
    // With the frame bit cleared, Fusion draws only the title and check box and does not paint its
    // own frame over this one.
    rest.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(CC_GroupBox, &rest, &painter, widget);
}

void UseXpStyle() {
    // A second call finds the style in place and leaves the style and palette as they are.
    if (qobject_cast<XpStyle*>(QApplication::style()) != nullptr) {
        return;
    }
    auto* style = new XpStyle;
    // QApplication takes ownership of the style.
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
}

}  // namespace tamsel::gui
