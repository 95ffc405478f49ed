// The routes of the vendor service, in one table: path, handler, what it answers.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "VendorService.h"

namespace tamsel::vendor {
namespace {

using httplib::Request;
using httplib::Response;
using Handler = void (*)(const ServiceContext&, const Request&, Response&);

struct Route {
    const char* path;
    Handler handler;
    const char* what;
};

// "→※←KO", between the items of the remote configuration.
constexpr const char* kItemSeparator = "\xA1\xFA\xA1\xF9\xA1\xFBKO";

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void NotFound(Response& response) {
    response.status = 404;
    response.set_content("not found\n", "text/plain");
}

// Item 1, the separator, item 2 (the query base of this service), in GBK; or the body file.
void ServeRemoteConfig(const ServiceContext& context, const Request&, Response& response) {
    std::string body;
    if (context.options.varBody) {
        auto file = ReadFile(*context.options.varBody);
        if (!file) {
            NotFound(response);
            return;
        }
        body = std::move(*file);
    } else {
        body = context.options.latest + kItemSeparator + context.BaseUrl() + "/query?type=";
    }
    response.set_content(body, "text/plain; charset=gbk");
}

// The trace of a demo parcel, or the error reply for an unknown company code or number. A slow
// answer waits on this connection's own worker thread (see kWorkerThreads).
void ServeQuery(const ServiceContext& context, const Request& request, Response& response) {
    const TrackingQuery query{request.get_param_value("type"), request.get_param_value("postid")};
    const TrackingAnswer answer = AnswerTrackingQuery(
        context.parcels, query, context.options.answers, std::chrono::system_clock::now());
    if (answer.delay.count() > 0) {
        std::this_thread::sleep_for(answer.delay);
    }
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType);
}

void ServePage(const ServiceContext& context, const Request& request, Response& response) {
    const auto page = ReadFile(context.options.pages / request.path.substr(1));
    if (!page) {
        NotFound(response);
        return;
    }
    response.set_content(*page, "text/html; charset=utf-8");
}

// The archive in chunks, paced by --archive-rate and ended early by --cut-archive-after; the
// announced length is always the whole file's.
void ServeArchive(const ServiceContext& context, const Request&, Response& response) {
    auto file = ReadFile(context.options.archive);
    if (!file) {
        NotFound(response);
        return;
    }
    auto bytes = std::make_shared<const std::string>(std::move(*file));
    const std::size_t rate = context.options.archiveRate;
    const std::size_t chunk = rate > 0 ? std::max<std::size_t>(rate / 10, 1) : 64 * 1024;
    const std::size_t cut = context.options.cutArchiveAfter.value_or(bytes->size());
    response.set_content_provider(
        bytes->size(), "application/zip",
        [bytes, rate, chunk, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= cut) {
                return false;  // drops the connection in the middle of the body
            }
            const std::size_t n = std::min({length, chunk, cut - offset});
            if (rate > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return sink.write(bytes->data() + offset, n);
        });
}

const Route kRoutes[] = {
    {"/Var.asp", ServeRemoteConfig,
     "remote configuration: latest version, then the query base (GBK)"},
    {"/query", ServeQuery,
     "tracking query (?type=CODE&postid=NUMBER): a demo parcel's trace, or an error reply"},
    {"/RE100.htm", ServePage, "information page of the main window's pane"},
    {"/mama.htm", ServePage, "information page of the pop-up pane"},
    {"/336_280.htm", ServePage, "page the updater shows while it works"},
    {"/TamselExpress.zip", ServeArchive, "the update archive"},
};

// The routes are plain paths; cpp-httplib matches patterns, so the dots are escaped.
std::string PatternOf(const char* path) {
    std::string pattern;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '.') {
            pattern += '\\';
        }
        pattern += *c;
    }
    return pattern;
}

}  // namespace

void AddRoutes(httplib::Server& server, const ServiceContext& context) {
    for (const Route& route : kRoutes) {
        const Handler handler = route.handler;
        server.Get(PatternOf(route.path),
                   [&context, handler](const Request& request, Response& response) {
                       handler(context, request, response);
                   });
    }
}

std::string LiveSummary(const ServiceContext& context) {
    const auto& live = context.options.answers.live;
    if (!live) {
        return {};
    }
    std::ostringstream out;
    for (const Parcel& parcel : context.parcels.Parcels()) {
        const std::size_t steps = parcel.liveSteps.size();
        if (steps == 0) {
            continue;
        }
        const auto last = live->start + live->interval * long(steps);
        out << "live: " << parcel.company << ' ' << parcel.number << " grows " << steps
            << " lines, from " << TraceTimeText(live->start + live->interval) << " every "
            << live->interval.count() << " s until " << TraceTimeText(last)
            << (GrownParcel(parcel, *live, last).Delivered() ? ", then signed for\n" : "\n");
    }
    return out.str();
}

std::string RouteSummary() {
    std::ostringstream out;
    for (const Route& route : kRoutes) {
        out << "  GET " << route.path << "  " << route.what << '\n';
    }
    return out.str();
}

}  // namespace tamsel::vendor
