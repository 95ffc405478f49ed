#pragma once
// A label used as a link: it reports the left mouse button going down on it.

#include <QLabel>

namespace tamsel::gui {

class PressableLabel final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  Q_SIGNALS:
    void pressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tamsel::gui
