#pragma once
// What both forms of a history file share: a record's texts as a file shows them (UTF-8) and
// the checks that turn what a reader found back into a record. Internal to the transfer code.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/history/transfer/HistoryFile.h"

namespace tamsel::history::transfer {

struct TraceLineText {
    std::string time;  // UTF-8
    std::string description;
};

// The trace lines of a record, pairing its time and description lines in order (lines end
// at CR LF; a side with fewer lines gives empty texts for the rest).
std::vector<TraceLineText> TraceLinesOf(const HistoryRecord& record);

// What a reader found for one record, UTF-8, before it is checked.
struct FoundRecord {
    int line = 0;
    std::string number;
    std::string company;
    std::string remark;
    std::vector<TraceLineText> trace;
};

// The record, GBK, with every time and description followed by CR LF; or why it cannot be
// stored as it stands: an empty number, a text longer than its slot (500 bytes in GBK), a
// character GBK cannot hold, a zero character, or a line break (CR LF) inside a trace line,
// which would split it.
std::variant<HistoryRecord, ImportFailure> CheckFoundRecord(const FoundRecord& found);

// "第 N 行：..." helpers.
ImportFailure FailureAt(int line, std::string_view reason);

}  // namespace tamsel::history::transfer
