/*
 * Finds the demo vendor service for this copy of the program and starts it through a
 * HelperProcess. StartDemoVendor gets the executable from DemoServiceProgram, starts it with
 * --port 0 and waits for the line beginning with the ready prefix. It then turns the text after
 * that prefix into the vendor base address.
 */
#include "core/settings/DemoVendor.h"

#include <unistd.h>

#include <chrono>

namespace tamsel::settings {
namespace fs = std::filesystem;
namespace {

constexpr const char* kServiceName = "tamsel-vendor-service";
// The service prints this, then its address, once it accepts connections.
constexpr const char* kReadyPrefix = "listening on ";
// Its start reads the demo parcels; a busy machine may take a while.
constexpr std::chrono::milliseconds kStartWait{10'000};

}  // namespace

std::optional<fs::path> DemoServiceProgram(const fs::path& programDir) {
    const fs::path candidates[] = {
        programDir.parent_path() / "lib" / "tamsel" / kServiceName,
        programDir.parent_path().parent_path() / "tools" / "vendor-service" / kServiceName,
    };
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        // Only a regular file this process may execute counts; a copy without execute permission
        // falls through to the next place.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

DemoVendor StartDemoVendor(const fs::path& programDir, platform::HelperProcess& service) {
    const auto program = DemoServiceProgram(programDir);
    if (!program) {
        return {false, {}, std::string("no ") + kServiceName + " beside " + programDir.string()};
    }
    const auto started = service.Start(*program, {"--port", "0"}, kReadyPrefix, kStartWait);
    if (!started.ok) {
        return {false, {}, started.detail};
    }
    std::string base = started.readyLine;
    while (!base.empty() && (base.back() == '/' || base.back() == '\r')) {
        base.pop_back();
    }
    if (!base.starts_with("http://127.0.0.1:")) {
        // The service is stopped here so one with an unusable address does not keep running after
        // the start fails.
        service.Stop();
        return {false, {}, "the service gave no loopback address: " + started.readyLine};
    }
    return {true, base, {}};
}

}  // namespace tamsel::settings
