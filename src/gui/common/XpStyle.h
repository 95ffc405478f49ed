#pragma once
// The XP-like drawing of buttons and frames that every window of the program uses: blue-grey
// frames of colour RGB 123, 158, 189 around buttons, group boxes, edits, boxes and lists,
// buttons with a light gradient, on the warm grey of the classic dialogs. Text keeps dark on
// light colours. Built over the Fusion style, so nothing depends on the desktop's theme.

#include <QColor>
#include <QProxyStyle>
#include <QStyleOption>

namespace tamsel::gui {

class XpStyle final : public QProxyStyle {
    Q_OBJECT
  public:
    static constexpr QColor kFrame{123, 158, 189};
    // The fill of a button at rest, top to bottom.
    static constexpr QColor kButtonTop{255, 255, 255};
    static constexpr QColor kButtonBottom{227, 234, 242};
    // Windows and dialogs.
    static constexpr QColor kWindow{236, 233, 216};

    XpStyle();

    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;

  private:
    // A group box's frame runs through the middle of its title, which interrupts it.
    void DrawGroupBox(const QStyleOptionGroupBox& option, QPainter& painter,
                      const QWidget* widget) const;
};

// Makes the XP-like drawing the whole application's, once: the program's start and the
// widget tests both call it.
void UseXpStyle();

}  // namespace tamsel::gui
