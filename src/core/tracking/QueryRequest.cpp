/*
 * Builds the request side of a tracking query: the input checks, the target's code, company and
 * trimmed number, and the URL. The URL's number is percent-encoded, and its two digit strings come
 * from RandomDigitSource. That source reseeds a Mersenne Twister at every call from the tick count
 * plus an offset it keeps between calls.
 */
#include "core/tracking/QueryRequest.h"

#include <chrono>
#include <random>

#include "core/tracking/Catalogue.h"

namespace tamsel::tracking {
namespace {

constexpr int kUrlDigits = 16;

constexpr bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::uint32_t SteadyTickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The millisecond count is cut to 32 bits, so it wraps after about 49.7 days.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

std::optional<text::Text> QueryInputMessage(std::string_view companyBoxText,
                                            std::string_view typedNumber) {
    // Only a box that is entirely empty stops the query; a box of blanks passes. The number, by
    // contrast, is trimmed before it is checked.
    if (companyBoxText.empty()) {
        return text::Text(kChooseCompanyMessage);
    }
    if (text::Trim(typedNumber).empty()) {
        return text::Text(kFillNumberMessage);
    }
    return std::nullopt;
}

text::Text HistoryCompanyOf(std::string_view companyBoxText) {
    // Example: "s-ems" gives "ems", which is upper-cased to "EMS" and then put in full-width form.
    // "a-b-c" keeps only "c".
    return text::ToFullWidth(text::ToUpperAscii(text::TextAfterLastOrWhole(companyBoxText, "-")));
}

QueryTarget QueryTargetOf(std::string_view companyBoxText, std::string_view typedNumber) {
    return {
        .code = text::Trim(ServiceCodeOf(companyBoxText)),
        .company = HistoryCompanyOf(companyBoxText),
        .number = text::Trim(typedNumber),
    };
}

text::Text EncodeQueryValue(std::string_view value) {
    text::Text encoded;
    encoded.reserve(value.size());
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        if (IsUnreserved(c)) {
            encoded += byte;
        } else {
            encoded += '%';
            // Example: "AB 1#" becomes "AB%201%23", and a GBK byte 0xB5 becomes "%B5".
            text::AppendHexByte(encoded, c, true);
        }
    }
    return encoded;
}

RandomDigitSource::RandomDigitSource(TickCount ticks, platform::EventLoop* loop)
    : ticks_(std::move(ticks)), loop_(loop) {}

RandomDigitSource::RandomDigitSource(platform::EventLoop* loop)
    : RandomDigitSource(SteadyTickCount, loop) {}

RandomDigitSource::Seeding RandomDigitSource::SeedingAt(std::uint32_t tick, std::uint32_t offset) {
    const std::uint32_t seed = tick + offset;  // both wrap as 32-bit counts
    // Example: tick 1000 with offset 0 gives seed 1000 and next offset 100 + 232 = 332. A second
    // call at tick 1000 then gives seed 1332 and offset 332 + 100 + 52 = 484.
    return {seed, offset + 100 + (seed & 0xFF)};
}

text::Text RandomDigitSource::RandomDigits(int count) {
    const Seeding seeding = SeedingAt(ticks_(), offset_);
    offset_ = seeding.nextOffset;
    std::mt19937 generator(seeding.seed);
    std::uniform_int_distribution<int> digit(0, 9);
    text::Text digits;
    for (int i = 0; i < count; ++i) {
        digits += char('0' + digit(generator));
        if (loop_ != nullptr) {
            // Events run after each digit, so building one URL's 32 digits runs the caller's
            // events 32 times.
            loop_->ProcessPendingEvents();
        }
    }
    return digits;
}

text::Text BuildQueryUrl(std::string_view queryBase, std::string_view code, std::string_view number,
                         RandomDigitSource& digits) {
    text::Text url(queryBase);
    // The code goes in as it is, unencoded, straight after the base.
    url += code;
    url += "&postid=";
    url += EncodeQueryValue(number);
    url += "&id=1&valicode=&temp=0.";
    url += digits.RandomDigits(kUrlDigits);
    url += "&tmp=0.";
    url += digits.RandomDigits(kUrlDigits);
    return url;
}

}  // namespace tamsel::tracking
