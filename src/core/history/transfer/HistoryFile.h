#pragma once
// Carrying the history to another place and back: the whole history, or some of its records,
// written as a CSV or a JSON file (HistoryCsv.h and HistoryJson.h describe the two forms),
// and such a file read back into records that an import brings into a store
// (HistoryStore::ImportHistoryRecords, by the rules of HistoryMerge.h).
//
// Files are UTF-8; the records' texts are GBK. Reading a file either gives every record of it
// or, at the first thing it cannot take, nothing but the line and the reason, so that an
// import of a damaged file changes nothing. A record whose 时间 and 内容 hold lines that end
// in CR LF, as many of the one as of the other, reads back exactly as it was written: export
// and import into an empty folder give the same history files byte for byte.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/store/HistoryMerge.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

enum class HistoryFormat { Csv, Json };

// The whole file for `records`, in their order.
std::string WriteHistoryFile(std::span<const HistoryRecord> records, HistoryFormat format);

// Why a file cannot be imported: the 1-based line where it is wrong (0 for the file as a
// whole) and the reason, GBK.
struct ImportFailure {
    int line = 0;
    text::Text reason;
    bool operator==(const ImportFailure&) const = default;
};

struct HistoryFileRead {
    std::vector<HistoryRecord> records;    // each with the line it begins on
    std::optional<ImportFailure> failure;  // when set, `records` is empty
};

// The largest file an import reads.
inline constexpr std::size_t kMaxHistoryFileBytes = std::size_t(256) << 20;

// Reads a file of either form: JSON when its first character after an optional byte-order
// mark and blanks is "{", else CSV.
HistoryFileRead ReadHistoryFile(std::string_view bytes);

// "第 3 行：引号没有结束", or the reason alone for the file as a whole.
text::Text ImportFailureText(const ImportFailure& failure);

}  // namespace tamsel::history
