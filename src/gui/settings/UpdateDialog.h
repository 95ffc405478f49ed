#pragma once
// The Update window "在线更新": the question `标签1` with the latest version, 确定(Y) to
// update (accepted) and 取消(N) to end the program (rejected, as is closing the window).

#include <QDialog>
#include <QString>

namespace tamsel::gui {

class UpdateDialog final : public QDialog {
    Q_OBJECT
  public:
    // `question` is the text of `标签1` ("发现新版本[V1.3]是否立即更新？").
    explicit UpdateDialog(const QString& question, QWidget* parent = nullptr);
};

}  // namespace tamsel::gui
