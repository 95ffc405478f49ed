// The command line of the vendor service.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "VendorService.h"

namespace tamsel::vendor {
namespace {

// Printed on --help together with the route summary, and after a missing value or an unknown
// option so the user sees the valid spellings.
constexpr const char* kUsage =
    "usage: tamsel-vendor-service [options]\n"
    "  --port N                  listen on 127.0.0.1:N (default 18080; 0 picks a free port)\n"
    "  --latest VERSION          item 1 of /Var.asp, the latest version\n"
    "  --var-body FILE           answer /Var.asp with this file's bytes as they are\n"
    "  --pages DIR               folder of RE100.htm, mama.htm and 336_280.htm\n"
    "  --archive FILE            the file served as /TamselExpress.zip\n"
    "  --cut-archive-after N     end the archive's download after N bytes\n"
    "  --archive-rate N          send the archive at N bytes per second\n"
    "  --parcels FILE            the demo parcels /query answers from (parcels.json)\n"
    "the live demo:\n"
    "  --live                    some parcels on the way grow a line every interval, and one\n"
    "                            is signed for after three (from the service's start)\n"
    "  --live-interval SECONDS   the interval (default 180); implies --live\n"
    "  --live-start SECONDS      count the intervals from this moment (seconds since 1970)\n"
    "                            instead of the start; implies --live\n"
    "test-only behaviours of /query (they may be combined):\n"
    "  --slow MS                 answer each query only after MS milliseconds\n"
    "  --huge                    pad every answer to about 5 MB\n"
    "  --capital-context         spell the trace key \"Context\" (the program's error path)\n"
    "  --escapes                 write non-ASCII characters as \\uXXXX and \"/\" as \"\\/\"\n"
    "  --html                    answer an HTML maintenance page (status 503) instead of JSON\n"
    "On start it prints \"listening on http://127.0.0.1:PORT\" on stdout; every request\n"
    "leaves one line on stderr.\n";

// Succeeds only when std::from_chars reads the whole text without error: "12x", an empty text, a
// leading '+' or a value outside the range of T all fail, and for an unsigned T so does a leading
// '-'.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The live mode, from the moment the command line is read (the service's start) unless
// --live-start says otherwise.
LiveGrowth& Live(ServiceOptions& options) {
    // Creates the live settings only on first use, starting now with the default interval; later
    // --live, --live-interval or --live-start reuse that object. The order of options therefore
    // does not matter: "--live-start 100 --live" keeps the start at 100.
    if (!options.answers.live) {
        options.answers.live = LiveGrowth{std::chrono::system_clock::now(), kDefaultLiveInterval};
    }
    return *options.answers.live;
}

}  // namespace

// Returns an exit code when the process should stop (0 after help, 2 on bad input) and
// std::nullopt when the service should run with the filled options. Options apply left to right,
// so a repeated option overwrites the earlier value.
std::optional<int> ParseOptions(int argc, char** argv, ServiceOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fprintf(stderr, "%s\nroutes:\n%s", kUsage, RouteSummary().c_str());
            return 0;
        }
        // The test-only behaviours of /query that take no value.
        if (option == "--huge") {
            options.answers.huge = true;
            continue;
        }
        if (option == "--capital-context") {
            options.answers.capitalContext = true;
            continue;
        }
        if (option == "--escapes") {
            options.answers.escapedTexts = true;
            continue;
        }
        if (option == "--html") {
            options.answers.htmlPage = true;
            continue;
        }
        if (option == "--live") {
            Live(options);
            continue;
        }
        // Every option not matched above takes the next argument as its value. An unknown option
        // given last is therefore reported as needing a value rather than as unknown.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vendor-service: %s needs a value\n%s", argv[i], kUsage);
            return 2;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (option == "--port") {
            // Port 0 passes and is the documented way to pick a free port; anything from 65536
            // upward is refused.
            ok = ParseNumber(value, options.port) && options.port >= 0 && options.port < 65536;
        } else if (option == "--latest") {
            options.latest = value;
        } else if (option == "--var-body") {
            options.varBody = std::filesystem::path(value);
        } else if (option == "--pages") {
            options.pages = value;
        } else if (option == "--archive") {
            options.archive = value;
        } else if (option == "--cut-archive-after") {
            std::size_t bytes = 0;
            ok = ParseNumber(value, bytes);
            options.cutArchiveAfter = bytes;
        } else if (option == "--archive-rate") {
            ok = ParseNumber(value, options.archiveRate);
        } else if (option == "--parcels") {
            options.parcels = value;
        } else if (option == "--live-interval") {
            unsigned seconds = 0;
            // Zero is refused, and the upper bound is one year: 365 × 24 × 3600 = 31,536,000
            // seconds.
            ok = ParseNumber(value, seconds) && seconds > 0 && seconds <= 365u * 24 * 3600;
            Live(options).interval = std::chrono::seconds(seconds);
        } else if (option == "--live-start") {
            std::int64_t seconds = 0;
            // Before 2200: later moments would overflow the clock's nanoseconds (2262).
            ok = ParseNumber(value, seconds) && seconds >= 0 && seconds < 7258118400;
            Live(options).start =
                std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        } else if (option == "--slow") {
            // Any value an unsigned can hold is accepted, so no upper bound applies to the delay.
            unsigned milliseconds = 0;
            ok = ParseNumber(value, milliseconds);
            options.answers.delay = std::chrono::milliseconds(milliseconds);
        } else {
            // i was already advanced to the value, so argv[i - 1] is the option itself.
            std::fprintf(stderr, "vendor-service: unknown option %s\n%s", argv[i - 1], kUsage);
            return 2;
        }
        if (!ok) {
            // After the advance, argv[i - 1] names the option and argv[i] the rejected value.
            std::fprintf(stderr, "vendor-service: bad value for %s: %s\n", argv[i - 1], argv[i]);
            return 2;
        }
    }
    // No exit code: the caller goes on to start the service with these options.
    return std::nullopt;
}

}  // namespace tamsel::vendor
