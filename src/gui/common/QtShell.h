#pragma once
// Opens links with the desktop's default handler (xdg-open through QDesktopServices).

#include "core/platform/Shell.h"

namespace tamsel::gui {

class QtShell final : public platform::Shell {
  public:
    void OpenLink(const std::string& link) override;
};

}  // namespace tamsel::gui
