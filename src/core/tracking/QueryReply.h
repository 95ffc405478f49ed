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
#include "core/web/HttpExchange.h"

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
// "快递查询服务的回复过大": the reply was over the fetch's size limit and was abandoned.
inline constexpr std::string_view kReplyTooLargeText =
    "\xBF\xEC\xB5\xDD\xB2\xE9\xD1\xAF\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xB9\xFD\xB4\xF3";
// "快递查询服务的回复不完整，连接中途断开": the connection ended before the whole reply came.
inline constexpr std::string_view kReplyIncompleteText =
    "\xBF\xEC\xB5\xDD\xB2\xE9\xD1\xAF\xB7\xFE\xCE\xF1\xB5\xC4\xBB\xD8\xB8\xB4\xB2\xBB\xCD\xEA"
    "\xD5\xFB\xA3\xAC\xC1\xAC\xBD\xD3\xD6\xD0\xCD\xBE\xB6\xCF\xBF\xAA";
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

// What the user is told about a fetch that gave no reply: kReplyTooLargeText, kReplyIncompleteText,
// or UnreachableServiceText with the fetch's own words.
text::Text FetchFailureText(const web::FetchFailure& failure);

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

// `reply` is the fetch's result as GBK text; `fetchFailure` says why the fetch gave no reply
// (the reply is then empty). A reply without "context" (case-sensitive) is an error: its
// relabelled text, limited, or FetchFailureText when the fetch failed.
QueryReply ReadQueryReply(std::string_view reply, const web::FetchFailure& fetchFailure = {});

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
