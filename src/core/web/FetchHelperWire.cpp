// The fetch helper's input and output: netstrings (FetchHelper.h).
#include <charconv>

#include "core/web/FetchHelper.h"

namespace tamsel::web::detail {
namespace {

// Writes one netstring: "abc" becomes "3:abc,", and an empty text becomes "0:,".
void Put(std::string& wire, std::string_view bytes) {
    wire += std::to_string(bytes.size());
    wire += ':';
    wire += bytes;
    wire += ',';
}

bool Take(std::string_view& wire, std::string& bytes) {
    const std::size_t colon = wire.find(':');
    // A colon at 0 means there are no length digits; more than 20 digits cannot fit a size_t.
    if (colon == std::string_view::npos || colon == 0 || colon > 20) {
        return false;
    }
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(wire.data(), wire.data() + colon, size);
    // The digits must parse completely and stay within the limit, and the rest must hold the bytes
    // plus a comma at the expected place. For "3:abc,rest": colon is 1, size is 3, and 10 - 1 - 1
    // = 8 is at least 4. Position 5 holds ',', so the bytes are "abc" and "rest" remains.
    if (error != std::errc() || end != wire.data() + colon || size > kMaxFetchWireBytes ||
        wire.size() - colon - 1 < size + 1 || wire[colon + 1 + size] != ',') {
        return false;
    }
    bytes.assign(wire.substr(colon + 1, size));
    wire.remove_prefix(colon + 1 + size + 1);
    return true;
}

bool TakeNumber(std::string_view& wire, std::size_t limit, std::size_t& number) {
    std::string text;
    if (!Take(wire, text)) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // An empty netstring is refused here, because from_chars on an empty range reports an error
    // anyway.
    return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
           number <= limit;
}

void PutSlots(std::string& wire, const HttpExchange& exchange) {
    // This slot order is the wire order, and TakeSlots must read the slots in the same order.
    for (const text::ByteSet* slot :
         {&exchange.urlThenBody, &exchange.methodThenCookies, &exchange.proxy,
          &exchange.extraHeaders, &exchange.requestBody, &exchange.cookiesThenHeaders,
          &exchange.followRedirects}) {
        Put(wire, *slot);
    }
}

bool TakeSlots(std::string_view& wire, HttpExchange& exchange) {
    for (text::ByteSet* slot : {&exchange.urlThenBody, &exchange.methodThenCookies, &exchange.proxy,
                                &exchange.extraHeaders, &exchange.requestBody,
                                &exchange.cookiesThenHeaders, &exchange.followRedirects}) {
        if (!Take(wire, *slot)) {
            return false;
        }
    }
    return true;
}

void PutLines(std::string& wire, const std::vector<std::string>& lines) {
    Put(wire, std::to_string(lines.size()));
    for (const std::string& line : lines) {
        Put(wire, line);
    }
}

// The lines, and nothing after them.
bool TakeLines(std::string_view& wire, std::vector<std::string>& lines) {
    std::size_t count = 0;
    // Each line takes at least three bytes ("0:,"), so a count above the bytes that remain can
    // never be met. This limit keeps a forged count from sizing a huge vector.
    if (!TakeNumber(wire, wire.size(), count)) {
        return false;
    }
    lines.assign(count, {});
    for (std::string& line : lines) {
        if (!Take(wire, line)) {
            return false;
        }
    }
    // Any bytes left after the last line fail the decode.
    return wire.empty();
}

}  // namespace

std::string EncodeFetchRequest(const HttpExchange& exchange,
                               const std::vector<std::string>& cookies) {
    std::string wire;
    PutSlots(wire, exchange);
    PutLines(wire, cookies);
    return wire;
}

bool DecodeFetchRequest(std::string_view wire, HttpExchange& exchange,
                        std::vector<std::string>& cookies) {
    // On false, the slots and lines read so far stay in the outputs, partly overwritten.
    return TakeSlots(wire, exchange) && TakeLines(wire, cookies);
}

std::string EncodeFetchReply(const HttpExchange& exchange,
                             const std::vector<std::string>& cookies) {
    std::string wire;
    PutSlots(wire, exchange);
    Put(wire, std::to_string(static_cast<int>(exchange.failure.kind)));
    Put(wire, exchange.failure.detail);
    PutLines(wire, cookies);
    return wire;
}

bool DecodeFetchReply(std::string_view wire, HttpExchange& exchange,
                      std::vector<std::string>& cookies) {
    std::size_t kind = 0;
    // The kind is limited to FailureKind::Other's number, so the cast below gives a declared
    // enumerator.
    if (!TakeSlots(wire, exchange) ||
        !TakeNumber(wire, static_cast<std::size_t>(FailureKind::Other), kind) ||
        !Take(wire, exchange.failure.detail)) {
        return false;
    }
    exchange.failure.kind = static_cast<FailureKind>(kind);
    return TakeLines(wire, cookies);
}

}  // namespace tamsel::web::detail
