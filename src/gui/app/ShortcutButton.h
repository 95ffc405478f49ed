#pragma once
// A shortcut button of the main window: 40 pixels wide, so a long company name (鑫飞鸿物流快递)
// does not fit. Its caption is then cut on the right with "…", and the full caption shows as
// its tooltip. text() stays the full caption, which the button puts into the company box.

#include <QPushButton>

namespace tamsel::gui {

class ShortcutButton final : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

    // The caption as drawn: the full one when it fits, else its beginning and "…".
    QString ShownCaption() const;
    bool IsCaptionCut() const { return ShownCaption() != text(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace tamsel::gui
