#pragma once
// The request side of a tracking query: the checks of the user's input, the company code and
// name of the query, and the request URL with its two random digit strings.
//
// The URL is the query base (item 2 of the remote configuration, used verbatim) followed by
//     <code>&postid=<number>&id=1&valicode=&temp=0.<16 digits>&tmp=0.<16 digits>
// where the number is percent-encoded (see EncodeQueryValue), so that every ordinary number
// stands in it exactly as typed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/platform/EventLoop.h"
#include "core/text/GbkText.h"

namespace tamsel::tracking {

// "请选择快递公司！"
inline constexpr std::string_view kChooseCompanyMessage =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xBF\xEC\xB5\xDD\xB9\xAB\xCB\xBE\xA3\xA1";
// "请填写快递单号！"
inline constexpr std::string_view kFillNumberMessage =
    "\xC7\xEB\xCC\xEE\xD0\xB4\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5\xA3\xA1";

// The message that stops a query before it starts: an empty company box first, then a number
// that is empty once trimmed; nothing when the query may go ahead.
std::optional<text::Text> QueryInputMessage(std::string_view companyBoxText,
                                            std::string_view typedNumber);

// What a query asks for, from the company box and the number box.
struct QueryTarget {
    text::Text code;     // ServiceCodeOf the box text, trimmed: what the URL carries
    text::Text company;  // the name after the box's last "-", upper-cased, full-width: stored
    text::Text number;   // the typed number, trimmed: what the URL carries
};
QueryTarget QueryTargetOf(std::string_view companyBoxText, std::string_view typedNumber);

// The company as the history stores it: the text after the last "-" of the box text (the
// whole text without one), ASCII letters upper-cased, in full-width form.
text::Text HistoryCompanyOf(std::string_view companyBoxText);

// A query-string value with every byte percent-encoded (%XX, upper-case hex) except RFC 3986's
// unreserved characters A-Z a-z 0-9 - . _ ~, which stand as they are. A GBK text is encoded
// byte by byte.
text::Text EncodeQueryValue(std::string_view value);

// Decimal digit strings for the URL. Each call seeds its generator with the tick count plus a
// running offset; the offset starts at 0 and grows at every seeding by 100 plus the low 8 bits
// of (tick + offset), so that two calls in the same millisecond are seeded differently. After
// every digit the calling thread's pending events run.
class RandomDigitSource {
  public:
    // The millisecond tick count (it wraps, as a 32-bit count does).
    using TickCount = std::function<std::uint32_t()>;

    // `loop` may be null (no events to run).
    RandomDigitSource(TickCount ticks, platform::EventLoop* loop);
    // On steady_clock's milliseconds.
    explicit RandomDigitSource(platform::EventLoop* loop);

    // `count` digits, each drawn uniformly from 0 to 9.
    text::Text RandomDigits(int count);

    // The seed of the next call at tick `tick`, and the offset after it.
    struct Seeding {
        std::uint32_t seed;
        std::uint32_t nextOffset;
    };
    static Seeding SeedingAt(std::uint32_t tick, std::uint32_t offset);

  private:
    TickCount ticks_;
    platform::EventLoop* loop_;
    std::uint32_t offset_ = 0;
};

// queryBase + code + "&postid=" + EncodeQueryValue(number) + "&id=1&valicode=&temp=0." +
// 16 digits + "&tmp=0." + 16 digits; the first digits are drawn before the second.
text::Text BuildQueryUrl(std::string_view queryBase, std::string_view code, std::string_view number,
                         RandomDigitSource& digits);

}  // namespace tamsel::tracking
