#pragma once
// A program's start as its user sees it, measured from outside the program: the time from the
// start of the process (before the dynamic loader has run) to its window mapped on an X
// server, and the memory of the process and of every process below it once its page shows.
// The program cannot time this itself: the loading of its libraries comes before its main().
//
// Each start gets a private X server (Xvfb on a free display, no window manager), so that
// nothing else on the machine maps windows there.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchVendorService.h"

namespace tamsel::bench {

// Xvfb on a free display, from construction to destruction.
class PrivateDisplay {
  public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// Where a started program's page is drawn in its window: the rows from `top` (from the
// bottom when negative) for `height` rows.
struct PageArea {
    int top = 0;
    int height = 0;
};

struct StartSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    // Added to (or replacing in) this process's environment.
    std::vector<std::string> environment;
    // The page the program shows, on the service; empty for none (the start then ends once
    // the window is mapped and has settled).
    std::string pagePath;
    PageArea pageArea;
};

struct StartResult {
    bool mapped = false;
    double mapMs = 0;        // process start -> its first top-level window mapped
    bool pageAsked = false;  // the service saw a GET of the page during this start
    double pageMs = 0;       // process start -> that request
    int pageColours = 0;     // distinct colours in the page area once settled
    double pssMib = 0;       // the process and its descendants, shared pages counted once
    double ussMib = 0;       // their pages that no other process shares (PSS moves with what
                             // else runs on the machine and maps the same libraries)
    int processes = 0;       // how many processes that was
    std::string failure;     // why the start could not be measured
};

// Starts `spec` on `display`, waits for its window, for its page (at most `pageWait`), lets
// it settle for `settle`, measures, and ends it with all its descendants.
StartResult StartFromOutside(const PrivateDisplay& display, const VendorServiceProgram& service,
                             const StartSpec& spec, std::chrono::milliseconds pageWait,
                             std::chrono::milliseconds settle);

// The median of `values` (empty: 0).
double Median(std::vector<double> values);

}  // namespace tamsel::bench
