#pragma once
// The bundled demo vendor service, started for one run of the program (--demo): it stands in
// for the vendor's web server on a free loopback port, and ends with the program.

#include <filesystem>
#include <optional>
#include <string>

#include "core/platform/HelperProcess.h"

namespace tamsel::settings {

// The service program of this copy, found from the program's folder: lib/tamsel/ of an
// installed tree, else tools/vendor-service/ of the build tree. Nothing when neither has it.
std::optional<std::filesystem::path> DemoServiceProgram(const std::filesystem::path& programDir);

struct DemoVendor {
    bool ok = false;
    std::string vendorBase;  // "http://127.0.0.1:PORT", once it accepts connections
    std::string detail;      // why it did not start, for the message
};

// Starts the service with --port 0 as `service` and waits for its "listening on" line.
DemoVendor StartDemoVendor(const std::filesystem::path& programDir,
                           platform::HelperProcess& service);

}  // namespace tamsel::settings
