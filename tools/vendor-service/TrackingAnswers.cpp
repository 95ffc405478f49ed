/*
 * Builds the tracking service's replies and loads its demo parcels. ParcelBook::Parse checks the
 * fixture JSON and keeps the parcels in file order. AnswerTrackingQuery then runs a fixed order of
 * checks: the HTML override, missing parameters, an unknown company and an unknown number. A
 * parcel that passes, grown to `now` in the live mode, becomes trace JSON. Bodies are built by
 * hand as strings so key order and spacing stay exact, with JsonString escaping texts and
 * CloseObject adding optional padding before the final brace.
 */
#include "TrackingAnswers.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/tracking/Catalogue.h"

namespace tamsel::vendor {
namespace {

// Parcel::Delivered searches only the newest line's context for this mark, and Parse rejects live
// steps that carry it anywhere but last.
constexpr std::string_view kSignerMark = "签收人";
constexpr std::string_view kHugePadding = "本页面仅供演示，内容无实际意义。";

// The code point of the UTF-8 sequence at `at`, and its length; U+FFFD for a broken one.
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    // The lead byte's high bits give the length: lead 0xC3 has top bits 110, so count is 2, and
    // with a following 0xA9 the result is (0x03 << 6) | 0x29 = 0xE9. Continuation bytes or 0xF8
    // and above as a lead give 0.
    std::size_t count = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
    // A bad lead or a sequence running past the end consumes one byte and yields U+FFFD, so the
    // caller always advances.
    if (count == 0 || at + count > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // Masks off the length marker: 0x7F >> count keeps 5, 4 or 3 payload bits for counts 2, 3 and
    // 4.
    char32_t code = count == 1 ? lead : lead & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) {
        // A non-continuation byte stops decoding with length 1, so that byte is examined again as
        // a new lead.
        if ((byte(i) & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    length = count;
    return code;
}

// Writes four lowercase hex digits, top nibble first; only the low 16 bits of `unit` are used.
void AppendUnitEscape(std::string& out, unsigned unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 0xF];
    }
}

// `text` as a JSON string value, quotes included.
std::string JsonString(std::string_view text, bool escapeAll) {
    std::string out = "\"";
    // i advances by one byte, except after a multi-byte sequence, which advances by its decoded
    // length.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '/' && escapeAll) {
            out += "\\/";
        } else if (u < 0x20) {
            AppendUnitEscape(out, u);
        } else if (u >= 0x80 && escapeAll) {
            std::size_t length = 0;
            const char32_t code = DecodeUtf8(text, i, length);
            // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            if (code > 0xFFFF) {
                AppendUnitEscape(out, 0xD800 + ((code - 0x10000) >> 10));
                AppendUnitEscape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                AppendUnitEscape(out, unsigned(code));
            }
            i += length;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

std::string Padding(std::size_t size) {
    std::string padding;
    // The last append can overshoot `size` by up to one phrase, hence the extra room reserved.
    padding.reserve(size + kHugePadding.size());
    // Appends whole phrases so multi-byte characters are never split; the result is at least
    // `size` bytes.
    while (padding.size() < size) {
        padding += kHugePadding;
    }
    return padding;
}

// Closes a JSON object, first adding the padding field when the reply is to be huge.
std::string CloseObject(std::string body, const AnswerOptions& options) {
    // Pads only the gap left below kHugeReplyBytes, so the reply ends slightly above it; a body
    // already that large is left as it is.
    if (options.huge && body.size() < kHugeReplyBytes) {
        body += ",\"note\":\"" + Padding(kHugeReplyBytes - body.size()) + "\"";
    }
    return body + "}";
}

// Every JSON reply, error ones included, carries HTTP status 200; the error kind lives only in the
// body's "status" field.
TrackingAnswer JsonAnswer(std::string body, const AnswerOptions& options) {
    return {.status = 200,
            .contentType = "application/json;charset=UTF-8",
            .body = CloseObject(std::move(body), options),
            .delay = options.delay};
}

TrackingAnswer ErrorAnswer(std::string_view status, std::string_view message,
                           const AnswerOptions& options) {
    // `status` goes in unescaped while the message goes through JsonString; the object is left
    // open for CloseObject.
    return JsonAnswer("{\"message\":" + JsonString(message, options.escapedTexts) +
                          ",\"status\":\"" + std::string(status) + "\"",
                      options);
}

TrackingAnswer HtmlAnswer(const AnswerOptions& options) {
    std::string body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>服务维护中</title></head>\n"
        "<body><h1>服务维护中</h1><p>查询服务正在维护，请稍后再试。</p>\n";
    if (options.huge) {
        body += "<p>" + Padding(kHugeReplyBytes - body.size()) + "</p>\n";
    }
    body += "</body></html>\n";
    // The maintenance page is the only reply built here with a status other than 200.
    return {.status = 503,
            .contentType = "text/html;charset=UTF-8",
            .body = std::move(body),
            .delay = options.delay};
}

TrackingAnswer TraceAnswer(const Parcel& parcel, const AnswerOptions& options) {
    const bool escape = options.escapedTexts;
    // capitalContext changes only this key; "time" and "ftime" stay lower case.
    const char* contextKey = options.capitalContext ? "\"Context\":" : "\"context\":";
    const bool delivered = parcel.Delivered();
    // ischeck and state both follow Delivered: "1" and "3" when the newest line names the signer,
    // "0" and "0" otherwise; condition is always "F00".
    std::string body = "{\"message\":\"ok\",\"nu\":" + JsonString(parcel.number, escape) +
                       ",\"ischeck\":\"" + (delivered ? "1" : "0") +
                       "\",\"condition\":\"F00\",\"com\":" + JsonString(parcel.company, escape) +
                       ",\"status\":\"200\",\"state\":\"" + (delivered ? "3" : "0") +
                       "\",\"data\":[";
    for (std::size_t i = 0; i < parcel.events.size(); ++i) {
        const TraceEvent& event = parcel.events[i];
        // A comma goes before each element after the first, so the array never gets a trailing
        // comma.
        body += i == 0 ? "{" : ",{";
        body += "\"time\":" + JsonString(event.time, escape) + ",";
        body += contextKey + JsonString(event.context, escape) + ",";
        body += "\"ftime\":" + JsonString(event.ftime, escape) + "}";
    }
    body += "]";
    // Left open so CloseObject can place the optional padding field after "data".
    return JsonAnswer(std::move(body), options);
}

const std::set<std::string, std::less<>>& CatalogueCodes() {
    // Built once on first call, with thread-safe static initialisation, then shared by all worker
    // threads; std::less<> lets contains() take a string_view directly.
    static const std::set<std::string, std::less<>> codes = [] {
        std::set<std::string, std::less<>> all;
        for (const auto& item : tracking::CompanyListItems()) {
            all.insert(tracking::ServiceCodeOf(item));
        }
        return all;
    }();
    return codes;
}

}  // namespace

std::size_t LiveStepsAt(const LiveGrowth& growth, std::chrono::system_clock::time_point now,
                        std::size_t available) {
    // A zero or negative interval, or a clock before start, means no growth.
    if (growth.interval.count() <= 0 || now < growth.start) {
        return 0;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - growth.start);
    // Counts whole intervals only: with interval 180 s and now = start + 400 s, 400 / 180 gives 2
    // steps, then capped at `available`.
    return std::min(available, std::size_t(elapsed / growth.interval));
}

std::string TraceTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // localtime_r is the POSIX reentrant form, needed because queries run on many threads at once.
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

Parcel GrownParcel(const Parcel& parcel, const LiveGrowth& growth,
                   std::chrono::system_clock::time_point now) {
    Parcel grown = parcel;
    const std::size_t steps = LiveStepsAt(growth, now, parcel.liveSteps.size());
    std::vector<TraceEvent> added;
    // Counts down so the latest step lands first: with interval 180 s and 2 steps, step 2 dated
    // start + 360 s precedes step 1 dated start + 180 s; with 0 steps the loop does not run.
    for (std::size_t k = steps; k >= 1; --k) {  // newest first
        const std::string time = TraceTimeText(growth.start + growth.interval * long(k));
        added.push_back({time, parcel.liveSteps[k - 1], time});
    }
    // The grown steps go above the fixture events, which stay newest first below them.
    grown.events.insert(grown.events.begin(), added.begin(), added.end());
    return grown;
}

bool Parcel::Delivered() const {
    return !events.empty() && events.front().context.find(kSignerMark) != std::string::npos;
}

bool ParcelBook::KnowsCompany(std::string_view code) const {
    // Catalogue codes are checked first; parcel companies add codes the catalogue lacks.
    if (CatalogueCodes().contains(code)) {
        return true;
    }
    for (const Parcel& parcel : parcels_) {
        if (parcel.company == code) {
            return true;
        }
    }
    return false;
}

std::optional<ParcelBook> ParcelBook::Parse(std::string_view json, std::string* error) {
    // Every rejection goes through here, so `error` is written only on failure and may be null.
    const auto fail = [error](std::string why) -> std::optional<ParcelBook> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    // With allow_exceptions false, a syntax error gives a discarded value instead of a throw.
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("parcels") ||
        !root["parcels"].is_array()) {
        return fail("not a parcel list");
    }
    ParcelBook book;
    for (const auto& entry : root["parcels"]) {
        Parcel parcel;
        // at() and get() throw on a missing key or a wrong type, caught below; one bad parcel
        // fails the whole book.
        try {
            parcel.company = entry.at("com").get<std::string>();
            parcel.number = entry.at("nu").get<std::string>();
            for (const auto& line : entry.at("data")) {
                parcel.events.push_back({line.at("time").get<std::string>(),
                                         line.at("context").get<std::string>(),
                                         line.at("ftime").get<std::string>()});
            }
        } catch (const nlohmann::json::exception& e) {
            return fail(std::string("a parcel is malformed: ") + e.what());
        }
        // Empty codes and anything outside a to z, such as "EMS" or "sto1", are rejected.
        if (parcel.company.empty() ||
            parcel.company.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
            return fail("malformed company code " + parcel.company);
        }
        if (parcel.events.empty()) {
            return fail("parcel " + parcel.number + " has no trace");
        }
        if (entry.contains("live")) {
            try {
                for (const auto& step : entry.at("live")) {
                    parcel.liveSteps.push_back(step.at("context").get<std::string>());
                }
            } catch (const nlohmann::json::exception& e) {
                return fail("the live lines of " + parcel.number + " are malformed: " + e.what());
            }
            // A parcel already signed for may not grow.
            if (!parcel.liveSteps.empty() && parcel.Delivered()) {
                return fail("parcel " + parcel.number + " is signed for and cannot grow");
            }
            // Stops before the last step, so only the final live line may carry the signer mark.
            for (std::size_t k = 0; k + 1 < parcel.liveSteps.size(); ++k) {
                if (parcel.liveSteps[k].find(kSignerMark) != std::string::npos) {
                    return fail("parcel " + parcel.number + " grows past its signing");
                }
            }
        }
        // Parcels keep file order; duplicates are kept, and Find returns the first.
        book.parcels_.push_back(std::move(parcel));
    }
    return book;
}

std::optional<ParcelBook> ParcelBook::Load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = "cannot read " + file.string();
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), error);
}

// Linear search on both keys; the pointer is into parcels_ and stays valid while the book is
// unchanged.
const Parcel* ParcelBook::Find(std::string_view company, std::string_view number) const {
    for (const Parcel& parcel : parcels_) {
        if (parcel.company == company && parcel.number == number) {
            return &parcel;
        }
    }
    return nullptr;
}

TrackingAnswer AnswerTrackingQuery(const ParcelBook& book, const TrackingQuery& query,
                                   const AnswerOptions& options,
                                   std::chrono::system_clock::time_point now) {
    // The HTML page overrides every other answer, even for an incomplete query.
    if (options.htmlPage) {
        return HtmlAnswer(options);
    }
    // Because of this order, a query lacking postid with an unknown company gets "400", not "403".
    if (query.type.empty() || query.postid.empty()) {
        return ErrorAnswer("400", "查询参数不全：需要快递公司代码和快递单号", options);
    }
    if (!book.KnowsCompany(query.type)) {
        return ErrorAnswer("403", "快递公司代码错误：本服务不认识这家快递公司", options);
    }
    const Parcel* parcel = book.Find(query.type, query.postid);
    if (parcel == nullptr) {
        return ErrorAnswer("201", "查无此单号：请核对快递公司和单号，或稍后再查", options);
    }
    if (options.live) {
        // Growth is computed afresh from `now` for each query; the book itself never changes.
        return TraceAnswer(GrownParcel(*parcel, *options.live, now), options);
    }
    return TraceAnswer(*parcel, options);
}

}  // namespace tamsel::vendor
