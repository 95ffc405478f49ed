#pragma once
// The desktop's font configuration, read on a thread of its own while Qt starts. Reading it
// (the configuration files and the font caches) is the largest single step before the main
// window's first text can be measured; Qt would do it on the user-interface thread when the
// window is built. The library's configuration is process-wide and safe to set up from any
// thread, so Qt then finds it ready.

#include <thread>

namespace tamsel::gui {

class FontConfigWarmUp {
  public:
    // Starts reading the configuration.
    FontConfigWarmUp();
    // Waits until it has been read.
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits until it has been read; true when the configuration is there.
    bool Wait();

  private:
    std::thread reader_;
    bool ready_ = false;
};

}  // namespace tamsel::gui
