#pragma once
// The settings window "常用配置": assigns a catalogue company to each of the six shortcut slots
// and saves them to Config.ini. The six labels show the working copy; only "更改" saves it.

#include <QDialog>
#include <array>
#include <filesystem>
#include <optional>

#include "core/platform/MessageBoxes.h"
#include "core/settings/ShortcutConfig.h"

class QComboBox;
class QLabel;
class QRadioButton;

namespace tamsel::gui {

class ShortcutSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    // Loads the six captions from the configuration file of `programDir` and fills the
    // company box.
    ShortcutSettingsDialog(std::filesystem::path programDir, platform::MessageBoxes& messages,
                           QWidget* parent = nullptr);

    // The working copy: the captions the six labels show.
    const settings::ShortcutCaptions& captions() const { return captions_; }
    // The captions saved by "更改", or nothing when the window closed without saving.
    const std::optional<settings::ShortcutCaptions>& savedCaptions() const { return saved_; }

  Q_SIGNALS:
    // The captions have been written to the file; the main window shows them on its buttons.
    void captionsSaved(const tamsel::settings::ShortcutCaptions& captions);

  private:
    void OnCompanyChosen(int index);
    // The selected slot's label shows `company`; an empty name changes nothing.
    void SetSelectedSlot(const text::Text& company);
    void OnSave();

    std::filesystem::path programDir_;
    platform::MessageBoxes& messages_;
    settings::ShortcutCaptions captions_;
    std::optional<settings::ShortcutCaptions> saved_;
    std::array<QRadioButton*, settings::kShortcutCount> radios_{};
    std::array<QLabel*, settings::kShortcutCount> labels_{};
    QComboBox* companyBox_ = nullptr;
};

}  // namespace tamsel::gui
