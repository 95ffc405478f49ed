/*
 * Picks the CSV or JSON writer for an export, hands file bytes to the matching reader after a size
 * check and removal of the byte-order mark, and formats an import failure for a message.
 */
#include "core/history/transfer/HistoryFile.h"

#include "core/history/transfer/HistoryCsv.h"
#include "core/history/transfer/HistoryJson.h"
#include "core/history/transfer/ImportTexts.h"

namespace tamsel::history {

std::string WriteHistoryFile(std::span<const HistoryRecord> records, HistoryFormat format) {
    // Any format other than Csv is written as JSON.
    return format == HistoryFormat::Csv ? HistoryCsv(records) : HistoryJson(records);
}

HistoryFileRead ReadHistoryFile(std::string_view bytes) {
    if (bytes.size() > kMaxHistoryFileBytes) {
        return {{}, ImportFailure{0, text::Text(texts::kFileTooLarge)}};
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Empty or blank text has no "{" and goes to the CSV reader, which reports the failure.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && bytes[first] == '{') {
        return ReadHistoryJson(bytes);
    }
    return ReadHistoryCsv(bytes);
}

text::Text ImportFailureText(const ImportFailure& failure) {
    if (failure.line <= 0) {
        return failure.reason;
    }
    return text::Text(texts::kLineBefore) + " " + std::to_string(failure.line) + " " +
           text::Text(texts::kLineAfter) + failure.reason;
}

}  // namespace tamsel::history
