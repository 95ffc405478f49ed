#pragma once
// The reply side of a tracking query: what the user is told about a reply without trace
// lines, the trace lines of a reply, and what the history stores of them.
//
// A reply with a trace holds one object per line, keys in this order and without blanks
// between the tokens:
//     {"time":"2024-05-03 18:20:11","context":"快件已签收","ftime":"2024-05-03 18:20:11"}
// A failed query's reply holds no "context" (spelt exactly so); the service's error reply
// carries "status" and "message", which ReplyErrorText relabels.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::tracking {

// The pattern of one trace line: case ignored, multi-line, all matches.
inline constexpr std::string_view kTraceLinePattern =
    R"re({"time":"\S(.*?)","context":"(.*?)","ftime":"(.*?)"})re";

// "错误代码" and " 说明", the labels of an error reply's "status" and "message".
inline constexpr std::string_view kErrorCodeLabel = "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB";
inline constexpr std::string_view kExplanationLabel = "\x20\xCB\xB5\xC3\xF7";
// "无法连接快递查询服务：", followed by the reason the fetch gives.
inline constexpr std::string_view kUnreachablePrefix =
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xBF\xEC\xB5\xDD\xB2\xE9\xD1\xAF\xB7\xFE\xCE\xF1\xA3\xBA";
// "…", put after an error text that was cut.
inline constexpr std::string_view kEllipsis = "\xA1\xAD";
// The most of a reply an error box shows, in bytes.
inline constexpr std::size_t kErrorTextLimit = 2000;

// The reply with every "'" removed, then every "status" replaced by "错误代码", then every
// "message" by " 说明"; case-sensitive, every occurrence, in this order.
text::Text ReplyErrorText(std::string_view reply);

// At most the first kErrorTextLimit bytes of `text`, cut before a double-byte character that
// would straddle the limit, followed by "…" when anything was cut.
text::Text LimitErrorText(std::string_view text);

// "无法连接快递查询服务：" + the fetch's reason.
text::Text UnreachableServiceText(std::string_view reason);

// One line of a trace, the texts that are shown and stored, with their JSON escapes decoded.
// The pattern also takes the "time" value (without its first character), which is not used.
struct TraceLine {
    text::Text context;
    text::Text ftime;
};

// Every trace line of the reply, in reply order.
std::vector<TraceLine> ExtractTraceLines(std::string_view reply);

// What a query's reply comes to.
struct QueryReply {
    enum class Kind {
        Error,    // an error box with `errorText`
        NoTrace,  // nothing to show and nothing to store, no message
        Trace,    // `lines` to show and store
    };
    Kind kind = Kind::NoTrace;
    text::Text errorText;
    std::vector<TraceLine> lines;
};

// `reply` is the fetch's result as GBK text; `fetchFailure` is the fetch's reason when it
// could not make the request (the reply is then empty), and empty otherwise. A reply without
// "context" (case-sensitive) is an error: its relabelled text, limited, or the unreachable
// message when the fetch failed.
QueryReply ReadQueryReply(std::string_view reply, std::string_view fetchFailure = {});

// What the history keeps of one query: the number as typed, the company (HistoryCompanyOf),
// and every ftime and every context, each followed by CR LF.
struct HistoryPayload {
    text::Text number;
    text::Text company;
    text::ByteSet times;
    text::ByteSet texts;
};
HistoryPayload HistoryPayloadOf(std::string_view typedNumber, std::string_view company,
                                const std::vector<TraceLine>& lines);

}  // namespace tamsel::tracking
