#pragma once
// The demo vendor service: the vendor's web server as the program sees it, on 127.0.0.1 only.
// Its routes are one table (Routes.cpp); its options one struct (below).

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "TrackingAnswers.h"

namespace tamsel::vendor {

struct ServiceOptions {
    // 0 picks a free port. The chosen one is printed on stdout as one line
    // "listening on http://127.0.0.1:PORT" once the service accepts connections.
    int port = 18080;
    // Item 1 of /Var.asp: the latest version.
    std::string latest;
    // When set, /Var.asp answers this file's bytes as they are, in place of the two items.
    std::optional<std::filesystem::path> varBody;
    // The folder of the information pages (RE100.htm, mama.htm, 336_280.htm).
    std::filesystem::path pages;
    // The file served as /TamselExpress.zip.
    std::filesystem::path archive;
    // When set, the archive's download announces its full length but ends after this many
    // bytes: a download cut in the middle.
    std::optional<std::size_t> cutArchiveAfter;
    // Bytes per second of the archive's download; 0 for as fast as the connection goes.
    std::size_t archiveRate = 0;
    // The demo parcels that /query answers from (parcels.json).
    std::filesystem::path parcels;
    // Test-only behaviours of /query: slow, huge, capital-C "Context", escapes, an HTML page.
    AnswerOptions answers;
};

// How often a parcel grows a line in the live mode unless --live-interval says otherwise.
inline constexpr std::chrono::seconds kDefaultLiveInterval{180};

// Requests are served by this many threads, each holding its connection (and a slow answer's
// wait) to itself: enough that slow queries, the web panes' kept-alive connections and the
// update download never starve /Var.asp or the pages. The library's default is 8.
inline constexpr std::size_t kWorkerThreads = 64;

// Reads the command line into `options` (starting from the defaults already in it). On a bad
// or help request, prints to stderr and returns the exit code to end with.
std::optional<int> ParseOptions(int argc, char** argv, ServiceOptions& options);

// What the handlers read: the options and the port the service ended up on.
struct ServiceContext {
    ServiceOptions options;
    ParcelBook parcels;  // loaded from options.parcels before the service listens
    int port = 0;
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Registers every route of the table on `server`; `context` must outlive it.
void AddRoutes(httplib::Server& server, const ServiceContext& context);
// One line per route for --help.
std::string RouteSummary();

// What the live mode will do, for the service's log: one line per growing parcel, with the
// times its lines come and whether it ends signed for. Empty without the live mode.
std::string LiveSummary(const ServiceContext& context);

}  // namespace tamsel::vendor
