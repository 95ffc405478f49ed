#pragma once
// A helper program that runs only as long as this program does: asked to end (SIGTERM) when
// the object goes, and ended by the kernel when this program dies without that (the child's
// parent-death signal), so that a crash leaves no helper behind. The helper tells that it is
// ready by a line on its standard output; its standard error is this program's.
//
// Start it from the thread that lives as long as the program (the main thread): the kernel
// sends the parent-death signal when the thread that started the child ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::platform {

class HelperProcess {
  public:
    HelperProcess() = default;
    ~HelperProcess() { Stop(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    struct Started {
        bool ok = false;
        std::string readyLine;  // the rest of the ready line, after `readyPrefix`
        std::string detail;     // why it did not start, for the developer
    };

    // Starts `program` with `arguments` and waits at most `wait` for a line on its standard
    // output that begins with `readyPrefix`. A helper that ends first, or says nothing in
    // time, is stopped and the start fails. Only one helper per object.
    Started Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  std::string_view readyPrefix, std::chrono::milliseconds wait);

    // SIGTERM, then SIGKILL when it has not ended within `grace`; waits for it. Nothing when
    // no helper runs.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;  // the read end of the helper's standard output, kept open while it runs
};

}  // namespace tamsel::platform
