#pragma once
// The file dialogs of the program: the desktop's (QFileDialog), over the active window.

#include "core/platform/FileDialogs.h"

namespace tamsel::gui {

class QtFileDialogs final : public platform::FileDialogs {
  public:
    std::optional<platform::FileDialogAnswer> Ask(
        const platform::FileDialogRequest& request) override;
};

}  // namespace tamsel::gui
