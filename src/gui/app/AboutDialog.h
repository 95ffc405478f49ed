#pragma once
// The About window "关于程序": the version line, a short about text, and the picture that
// opens the chat link of the maker.

#include <QDialog>
#include <QString>

namespace tamsel::platform {
class Shell;
}

namespace tamsel::gui {

class AboutDialog final : public QDialog {
    Q_OBJECT
  public:
    // `version` is shown followed by "测试版".
    AboutDialog(const QString& version, platform::Shell& shell, QWidget* parent);
};

}  // namespace tamsel::gui
