#pragma once
// The find bar of the history list: a box for the text to find and a button that closes the
// bar. It only reports what the user does; HistoryFind acts on it.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tamsel::gui {

class HistoryFindBar final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 22;

    explicit HistoryFindBar(QWidget* parent);

    QLineEdit* findBox;        // 编辑框_查找
    QToolButton* closeButton;  // 按钮_关闭查找

  Q_SIGNALS:
    void findTextChanged(const QString& text);
    void enterPressed();
    // Escape in the box, or the close button.
    void closeRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tamsel::gui
