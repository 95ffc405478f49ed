#pragma once
// The About window "关于程序": the version line, a short about text, the picture that opens the
// chat link of the maker, and the folder that holds the program's files.

#include <QDialog>
#include <QString>
#include <filesystem>

namespace tamsel::platform {
class Shell;
}

namespace tamsel::gui {

class AboutDialog final : public QDialog {
    Q_OBJECT
  public:
    // `version` is shown followed by "测试版"; `filesDir` holds Config.ini and the history.
    AboutDialog(const QString& version, const std::filesystem::path& filesDir,
                platform::Shell& shell, QWidget* parent);
};

}  // namespace tamsel::gui
