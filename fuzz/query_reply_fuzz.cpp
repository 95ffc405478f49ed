// Arbitrary replies of the tracking service, as the query reads them: what the error box would
// show, the trace lines with their escapes decoded, and the history payload made of them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text/GbkText.h"
#include "core/tracking/JsonEscapes.h"
#include "core/tracking/QueryReply.h"

using namespace tamsel;

namespace {

// A limited error text is the original cut on a character boundary, then the ellipsis.
void CheckLimited(std::string_view original, std::string_view limited) {
    if (limited == original) {
        if (original.size() > tracking::kErrorTextLimit) {
            __builtin_trap();
        }
        return;
    }
    if (!limited.ends_with(tracking::kEllipsis)) {
        __builtin_trap();
    }
    const std::string_view kept = limited.substr(0, limited.size() - tracking::kEllipsis.size());
    if (kept.size() > tracking::kErrorTextLimit || !original.starts_with(kept)) {
        __builtin_trap();
    }
    std::size_t at = 0;
    while (at < kept.size()) {
        at += text::CharLengthAt(original, at);
    }
    if (at != kept.size()) {
        __builtin_trap();  // half a character at the cut
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    const text::Text relabelled = tracking::ReplyErrorText(reply);
    CheckLimited(relabelled, tracking::LimitErrorText(relabelled));

    const text::Text decoded = tracking::DecodeJsonEscapes(reply);
    if (decoded.size() > reply.size()) {
        __builtin_trap();  // no escape decodes to more bytes than it takes
    }

    const tracking::QueryReply read = tracking::ReadQueryReply(reply);
    const bool hasContext = text::Contains(reply, "context");
    if ((read.kind == tracking::QueryReply::Kind::Error) == hasContext) {
        __builtin_trap();
    }
    if (read.kind == tracking::QueryReply::Kind::Error &&
        read.errorText.size() > tracking::kErrorTextLimit + tracking::kEllipsis.size()) {
        __builtin_trap();
    }
    // Each line's texts stay one line of the history.
    for (const tracking::TraceLine& line : read.lines) {
        if (text::HasLineBreakOrZero(line.context) || text::HasLineBreakOrZero(line.ftime)) {
            __builtin_trap();
        }
    }
    const tracking::HistoryPayload payload = tracking::HistoryPayloadOf("1", "X", read.lines);
    std::size_t breaks = 0;
    for (std::size_t at = payload.texts.find("\r\n"); at != text::Text::npos;
         at = payload.texts.find("\r\n", at + 2)) {
        ++breaks;
    }
    if (breaks != read.lines.size()) {
        __builtin_trap();
    }
    return 0;
}
