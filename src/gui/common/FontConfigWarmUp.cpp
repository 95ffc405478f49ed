#include "gui/common/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace tamsel::gui {

FontConfigWarmUp::FontConfigWarmUp() {
    try {
        reader_ = std::thread([this] { ready_ = FcInit() == FcTrue; });
    } catch (const std::system_error&) {
        // No thread: Qt reads the configuration itself when it first needs it.
    }
}

FontConfigWarmUp::~FontConfigWarmUp() {
    Wait();
}

bool FontConfigWarmUp::Wait() {
    if (reader_.joinable()) {
        reader_.join();
    }
    return ready_;
}

}  // namespace tamsel::gui
