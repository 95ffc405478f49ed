#pragma once
// The CSV form of a history file (RFC 4180), for spreadsheet programs, and its reader.
//
// WRITTEN:
//   - the UTF-8 byte-order mark EF BB BF, so that spreadsheet programs take the file as UTF-8;
//   - the header row  单号,快递公司,备注,签收状态,最新跟踪,全部跟踪
//   - one row per record, in the order given; every row, the header too, ends with CR LF.
// A field is written in double quotes when it holds a comma, a double quote, a CR or an LF,
// with each double quote inside doubled; otherwise as it is. The columns:
//   单号, 快递公司, 备注  the record's 单号, 公司 and 备注 as they are stored (an empty 备注
//                         stays empty)
//   签收状态              已签收 or 未签收, as the history list tells it (SignedStateOf)
//   最新跟踪              the line with the newest time (NewestTimeOf; the first of equals):
//                         its time, a space, its description; empty without a trace
//   全部跟踪              every trace line in order, joined by LF. A line is its time, one TAB
//                         and its description, in which a backslash, a TAB, an LF and a CR are
//                         written as \\ \t \n \r, so that the line and its TAB stay the only
//                         separators. Time and description lines are paired in order; a side
//                         with fewer lines gives empty texts.
//
// READ: the byte-order mark is optional; the rest must be UTF-8. Rows end with CR LF, LF or a
// lone CR; a line break inside double quotes belongs to the field; empty lines are skipped.
// The first row must be the header above. Every further row has exactly six fields; 签收状态
// and 最新跟踪 are not read (they follow from the trace). In 全部跟踪 lines end at LF or CR LF
// and a final line break adds no line; each line holds exactly one TAB, and only the four
// escapes above. A record's line is the file line its row begins on.

#include <span>
#include <string>
#include <string_view>

#include "core/history/transfer/HistoryFile.h"

namespace tamsel::history {

std::string HistoryCsv(std::span<const HistoryRecord> records);

// `bytes` without a byte-order mark.
HistoryFileRead ReadHistoryCsv(std::string_view bytes);

}  // namespace tamsel::history
