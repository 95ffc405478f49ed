/*
 * Writes records as a JSON document and reads one back. HistoryJson builds the text by string
 * concatenation, one record per line, taking the trace pairs from transfer::TraceLinesOf.
 * ReadHistoryJson parses with text::ParseJson, checks the shape of the root and hands each array
 * item to ReadRecord. ReadRecord checks keys and value types, then passes the texts to
 * transfer::CheckFoundRecord. The first failure drops every record read so far.
 */
#include "core/history/transfer/HistoryJson.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <variant>

#include "core/history/transfer/ImportTexts.h"
#include "core/history/transfer/RecordTexts.h"
#include "core/text/CodePage.h"
#include "core/text/Json.h"

namespace tamsel::history {
namespace {

using text::JsonValue;
using transfer::FailureAt;

// UnexpectedCharacter, None and any value not listed all fall through to the generic character
// reason.
std::string_view SyntaxReason(text::JsonError error) {
    switch (error) {
        case text::JsonError::UnexpectedEnd:
            return texts::kJsonEnd;
        case text::JsonError::ControlCharacter:
            return texts::kJsonControl;
        case text::JsonError::BadEscape:
            return texts::kJsonEscape;
        case text::JsonError::BadUtf8:
            return texts::kNotUtf8;
        case text::JsonError::BadNumber:
            return texts::kJsonNumber;
        case text::JsonError::TrailingText:
            return texts::kJsonTrailing;
        case text::JsonError::TooDeep:
            return texts::kJsonDeep;
        case text::JsonError::UnexpectedCharacter:
        case text::JsonError::None:
            break;
    }
    return texts::kJsonCharacter;
}

// A key of the file, quoted, for a message (a character GBK lacks shows as "?").
text::Text KeyText(std::string_view key) {
    return "\"" + text::Utf8ToGbk(key) + "\"";
}

// The failure points at the value's own line, not the record's.
ImportFailure WrongType(const JsonValue& value, std::string_view expected, std::string_view key) {
    return FailureAt(value.line, text::Text(expected) + KeyText(key));
}

// One record of the file: nothing when it is to be left out (deleted).
std::optional<std::variant<HistoryRecord, ImportFailure>> ReadRecord(const JsonValue& item) {
    // An item that is not an object fails at its own line.
    if (item.kind != JsonValue::Kind::Object) {
        return FailureAt(item.line, texts::kJsonRecord);
    }
    // position and id are only type-checked; their values are never read.
    constexpr std::array<std::string_view, 7> kKeys = {"position", "id",     "deleted", "number",
                                                       "company",  "remark", "trace"};
    transfer::FoundRecord found;
    found.line = item.line;
    bool deleted = false;
    bool hasNumber = false;
    // Keys already met in this object, so a key given twice fails at its second value.
    std::set<std::string> seen;
    for (const auto& [key, value] : item.members) {
        if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
            return FailureAt(value.line, text::Text(texts::kJsonUnknownKey) + KeyText(key));
        }
        if (!seen.insert(key).second) {
            return FailureAt(value.line, text::Text(texts::kJsonRepeatedKey) + KeyText(key));
        }
        if (key == "position" || key == "id") {
            if (value.kind != JsonValue::Kind::Number) {
                return WrongType(value, texts::kJsonNotNumber, key);
            }
        } else if (key == "deleted") {
            if (value.kind != JsonValue::Kind::Boolean) {
                return WrongType(value, texts::kJsonNotBoolean, key);
            }
            // deleted is acted on only after the loop, so its place among the keys does not
            // matter.
            deleted = value.boolean;
        } else if (key == "trace") {
            if (value.kind != JsonValue::Kind::Array) {
                return WrongType(value, texts::kJsonNotArray, key);
            }
            for (const JsonValue& line : value.items) {
                const JsonValue* time = line.Find("time");
                const JsonValue* description = line.Find("description");
                // Exactly two members, both found by name, rule out any third key in a trace item;
                // both values must be strings.
                if (line.kind != JsonValue::Kind::Object || line.members.size() != 2 ||
                    time == nullptr || description == nullptr ||
                    time->kind != JsonValue::Kind::String ||
                    description->kind != JsonValue::Kind::String) {
                    return FailureAt(line.line, texts::kJsonTraceItem);
                }
                found.trace.push_back({time->text, description->text});
            }
        } else {
            if (value.kind != JsonValue::Kind::String) {
                return WrongType(value, texts::kJsonNotString, key);
            }
            // Only number, company and remark reach this branch, since every other key of kKeys is
            // handled above.
            std::string& target = key == "number"    ? found.number
                                  : key == "company" ? found.company
                                                     : found.remark;
            target = value.text;
            hasNumber = hasNumber || key == "number";
        }
    }
    // A missing number fails here; an empty one is left to CheckFoundRecord.
    if (!hasNumber) {
        return FailureAt(item.line, texts::kJsonMissingNumber);
    }
    auto checked = transfer::CheckFoundRecord(found);
    // A deleted record is still checked and left out only when it would have been accepted, so a
    // damaged deleted record fails the import.
    if (deleted && std::holds_alternative<HistoryRecord>(checked)) {
        return std::nullopt;
    }
    return checked;
}

}  // namespace

std::string HistoryJson(std::span<const HistoryRecord> records) {
    std::string out = "{\"records\": [";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const HistoryRecord& r = records[i];
        // The first record goes on a new line after the opening bracket; each later one follows a
        // comma and a line feed.
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"position\": " + std::to_string(r.position) +
               ", \"id\": " + std::to_string(r.id) +
               ", \"deleted\": " + (r.id < 0 ? "true" : "false") +
               ", \"number\": " + text::JsonQuoted(text::GbkToUtf8(r.number)) +
               ", \"company\": " + text::JsonQuoted(text::GbkToUtf8(r.company)) +
               ", \"remark\": " + text::JsonQuoted(text::GbkToUtf8(r.remark)) + ", \"trace\": [";
        const auto lines = transfer::TraceLinesOf(r);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            out += k == 0 ? "" : ", ";
            out += "{\"time\": " + text::JsonQuoted(lines[k].time) +
                   ", \"description\": " + text::JsonQuoted(lines[k].description) + "}";
        }
        out += "]}";
    }
    // No records give {"records": []} and a line feed; otherwise the closing brackets go on a line
    // of their own.
    out += records.empty() ? "]}\n" : "\n]}\n";
    return out;
}

HistoryFileRead ReadHistoryJson(std::string_view utf8) {
    HistoryFileRead read;
    const text::JsonParse parse = text::ParseJson(utf8);
    if (!parse.value) {
        // The parser's line and error kind go into the failure.
        read.failure = FailureAt(
            parse.line, text::Text(texts::kJsonSyntax) + text::Text(SyntaxReason(parse.error)));
        return read;
    }
    const JsonValue& root = *parse.value;
    const JsonValue* records = root.Find("records");
    // The root must be an object whose only member is a records array; anything else fails at the
    // root's line.
    if (root.kind != JsonValue::Kind::Object || root.members.size() != 1 || records == nullptr ||
        records->kind != JsonValue::Kind::Array) {
        read.failure = FailureAt(root.line, texts::kJsonRoot);
        return read;
    }
    for (const JsonValue& item : records->items) {
        auto record = ReadRecord(item);
        if (!record) {
            continue;  // marked deleted
        }
        if (auto* failure = std::get_if<ImportFailure>(&*record)) {
            read.records.clear();
            read.failure = std::move(*failure);
            return read;
        }
        read.records.push_back(std::get<HistoryRecord>(std::move(*record)));
    }
    return read;
}

}  // namespace tamsel::history
