#pragma once
// The demo vendor service's answers to tracking queries, apart from any HTTP server: the
// service's query route hands the decoded query values and its options in, and sends back
// the status, content type and body it gets (after waiting `delay`).
//
// The parcels come from a fixture file (resources/vendor-service/parcels.json, UTF-8):
//     {"parcels": [{"com": "<company code>", "nu": "<number>",
//                   "data": [{"time": "...", "context": "...", "ftime": "..."}, ...]}, ...]}
// with the trace newest first. Company codes are lower-case letters, as ServiceCodeOf derives
// them from a company box (shentong for S-申通, ems for a typed ems).
//
// A parcel on the way may also carry the lines it grows in the live mode, in the order they
// come, "live": [{"context": "..."}, ...]; only the last of them may be signed for. In that
// mode (LiveGrowth) one more of them is on top of the trace at each interval after the start,
// dated start + k x interval in the service's local time, so what a query sees follows from
// the start and the moment alone.
//
// Replies are UTF-8 JSON in the form the program's trace pattern expects, each line an object
// with the keys in this order and no blanks between the tokens:
//     {"message":"ok","nu":"...","ischeck":"1","condition":"F00","com":"...","status":"200",
//      "state":"3","data":[{"time":"...","context":"...","ftime":"..."},...]}
// "state" is "3" (signed for) when the newest line names the signer (签收人), else "0".
// An unknown company code, an unknown number or a missing parameter gets an error object
// with only "message" and "status", so the reply holds no "context".

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::vendor {

struct TraceEvent {  // UTF-8 texts
    std::string time;
    std::string context;
    std::string ftime;
};

struct Parcel {
    std::string company;  // service code, e.g. shentong
    std::string number;
    std::vector<TraceEvent> events;      // newest first
    std::vector<std::string> liveSteps;  // the contexts it grows in the live mode, in order
    bool Delivered() const;
};

// The live mode: from `start` on, each parcel with live steps grows one line per `interval`.
struct LiveGrowth {
    std::chrono::system_clock::time_point start;
    std::chrono::seconds interval{180};
};

// How many live steps have come at `now` (none before the first interval has passed).
std::size_t LiveStepsAt(const LiveGrowth& growth, std::chrono::system_clock::time_point now,
                        std::size_t available);

// The parcel as it stands at `now`: its steps so far on top of its trace, newest first.
Parcel GrownParcel(const Parcel& parcel, const LiveGrowth& growth,
                   std::chrono::system_clock::time_point now);

// "YYYY-MM-DD HH:MM:SS" in the service's local time, as the trace lines write their times.
std::string TraceTimeText(std::chrono::system_clock::time_point time);

class ParcelBook {
  public:
    // Parses the fixture text; nothing, with `error` set, when it is not in the form above, a
    // parcel has no events, or a company code is not made of lower-case letters.
    static std::optional<ParcelBook> Parse(std::string_view json, std::string* error = nullptr);
    static std::optional<ParcelBook> Load(const std::filesystem::path& file,
                                          std::string* error = nullptr);

    const std::vector<Parcel>& Parcels() const { return parcels_; }
    const Parcel* Find(std::string_view company, std::string_view number) const;
    // The service code of a catalogue row, or the company of a parcel here.
    bool KnowsCompany(std::string_view code) const;

  private:
    std::vector<Parcel> parcels_;
};

// Behaviours of the service beyond its plain answers: the test-only ones, and the live mode
// of the demo.
struct AnswerOptions {
    std::chrono::milliseconds delay{0};  // answer only after this long
    bool huge = false;                   // pad the reply to about kHugeReplyBytes
    bool capitalContext = false;         // spell the key "Context"
    bool escapedTexts = false;  // texts with every non-ASCII character as \uXXXX, "/" as "\/"
    bool htmlPage = false;      // a maintenance page in HTML instead of JSON
    std::optional<LiveGrowth> live = std::nullopt;  // the demo parcels grow their live lines
};
inline constexpr std::size_t kHugeReplyBytes = 5'000'000;

// The decoded values of the query's "type" and "postid" parameters (the other parameters
// carry nothing the answer depends on).
struct TrackingQuery {
    std::string type;
    std::string postid;
};

struct TrackingAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::chrono::milliseconds delay{0};  // how long the route waits before sending it
};

// `now` matters only in the live mode.
TrackingAnswer AnswerTrackingQuery(
    const ParcelBook& book, const TrackingQuery& query, const AnswerOptions& options = {},
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tamsel::vendor
