#pragma once
// Message boxes on QMessageBox: application-modal, no owner window, plain text.

#include "core/platform/MessageBoxes.h"

namespace tamsel::gui {

class QtMessageBoxes final : public platform::MessageBoxes {
  public:
    platform::MessageResult Show(const platform::Message& message) override;
};

}  // namespace tamsel::gui
