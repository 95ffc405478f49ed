// tamsel-vendor-service: the demo vendor web server on 127.0.0.1. See VendorService.h for the
// options and Routes.cpp for what it serves.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "VendorService.h"

namespace {

// The service's data: in an installed tree beside it (lib/tamsel/ holds the service,
// share/tamsel/vendor-service/ its pages, parcels and update archive), else where the build
// left them.
void UseDefaultData(tamsel::vendor::ServiceOptions& options) {
    // One error_code serves both calls; a failed read_symlink leaves exe empty and error set,
    // which skips the installed tree.
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Three parent_path steps go from the executable through its folder and lib up to the
    // installation prefix.
    const auto installed =
        exe.parent_path().parent_path().parent_path() / "share" / "tamsel" / "vendor-service";
    // The parcels file alone decides whether the installed tree is used; all three paths then come
    // from it.
    if (!error && std::filesystem::is_regular_file(installed / "parcels.json", error)) {
        options.pages = installed;
        options.archive = installed / "TamselExpress.zip";
        options.parcels = installed / "parcels.json";
        return;
    }
    // Falls back to the paths fixed at build time.
    options.pages = TAMSEL_VENDOR_PAGES;
    options.archive = TAMSEL_VENDOR_ARCHIVE;
    options.parcels = TAMSEL_VENDOR_PARCELS;
}

}  // namespace

int main(int argc, char** argv) {
    tamsel::vendor::ServiceContext context;
    tamsel::vendor::ServiceOptions& options = context.options;
    options.latest = TAMSEL_VENDOR_LATEST;
    // Defaults are set before ParseOptions so the command line can override them.
    UseDefaultData(options);
    if (auto code = tamsel::vendor::ParseOptions(argc, argv, options)) {
        return *code;
    }
    // A missing body file is refused at start rather than answered with 404 on each request.
    if (options.varBody && !std::filesystem::is_regular_file(*options.varBody)) {
        std::fprintf(stderr, "vendor-service: no file %s\n", options.varBody->c_str());
        return 2;
    }
    std::string error;
    // The parcels are loaded before AddRoutes, since the handlers read context.parcels from many
    // threads without locking.
    if (auto parcels = tamsel::vendor::ParcelBook::Load(options.parcels, &error)) {
        context.parcels = std::move(*parcels);
    } else {
        std::fprintf(stderr, "vendor-service: no demo parcels: %s\n", error.c_str());
        return 2;
    }
    std::fputs(tamsel::vendor::LiveSummary(context).c_str(), stderr);

    httplib::Server server;
    // Replaces the server's task queue with a pool of kWorkerThreads.
    server.new_task_queue = [] { return new httplib::ThreadPool(tamsel::vendor::kWorkerThreads); };
    // The handlers hold `context` by reference; it lives in main until listening ends.
    tamsel::vendor::AddRoutes(server, context);
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::fprintf(stderr, "vendor-service: %s %s %s %d %zu\n", request.remote_addr.c_str(),
                     request.method.c_str(), request.target.c_str(), response.status,
                     response.body.size());
    });

    const char* host = "127.0.0.1";
    if (options.port == 0) {
        // With port 0 the library picks a free port and returns it; a result of 0 or less fails
        // below.
        context.port = server.bind_to_any_port(host);
    } else if (server.bind_to_port(host, options.port)) {
        context.port = options.port;
    }
    if (context.port <= 0) {
        std::fprintf(stderr, "vendor-service: cannot listen on %s:%d\n", host, options.port);
        return 1;
    }
    // Printed only once the port is bound, so the line gives a caller the actual port; the flush
    // matters when stdout is a pipe.
    std::printf("listening on %s\n", context.BaseUrl().c_str());
    std::fflush(stdout);
    // Blocks serving requests until the server stops.
    return server.listen_after_bind() ? 0 : 1;
}
