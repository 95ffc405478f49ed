#pragma once
// The JSON form of a history file: what `tamsel-history export DIR --json` prints, and what
// an import reads back.
//
// WRITTEN (UTF-8, strings as text::JsonQuoted writes them):
//     {"records": [
//       {"position": 1, "id": 1, "deleted": false, "number": "...", "company": "...",
//        "remark": "...", "trace": [{"time": "...", "description": "..."}, ...]},
//       ...
//     ]}
// one record a line, in the order given, with a line feed after the last "]}"; no records
// give {"records": []}. "position" is the record's 1-based place, "id" its RecordId and
// "deleted" whether it is marked deleted (a negative id); "remark" is the stored 备注 (empty
// when none was saved, not the list's "双击备注"); "trace" pairs the time and description
// lines in order, a side with fewer lines giving empty texts.
//
// READ: any JSON document of that shape, blanks anywhere, with or without a byte-order mark.
// "number" must be there and not be empty; "company", "remark" and "trace" may be left out
// (empty texts, no trace); "position" and "id" must be numbers when given but are not used
// (records are placed by the import rules and get new ids); a record with "deleted": true is
// left out. A key the form does not have, or one given twice, is refused rather than ignored,
// so that a misspelt "remark" never drops a remark without a word.

#include <span>
#include <string>
#include <string_view>

#include "core/history/transfer/HistoryFile.h"

namespace tamsel::history {

std::string HistoryJson(std::span<const HistoryRecord> records);

// `utf8` without a byte-order mark.
HistoryFileRead ReadHistoryJson(std::string_view utf8);

}  // namespace tamsel::history
