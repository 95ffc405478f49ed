/*
 * Writes history records as CSV text and reads such text back into records. HistoryCsv puts the
 * byte-order mark and header before one RowOf line per record; RowOf quotes each field through
 * AppendField and escapes the trace through EscapedTracePart. ReadHistoryCsv first checks that
 * every byte is UTF-8, then pulls rows from one RowReader, whose position and line count carry
 * across calls to Next. It compares the first row to the header and turns each further row into a
 * record through TraceOf and transfer::CheckFoundRecord. The first failure, from the reader or
 * from a row, ends the read with no records.
 */
#include "core/history/transfer/HistoryCsv.h"

#include <array>
#include <optional>
#include <variant>

#include "core/history/store/HistoryStore.h"
#include "core/history/transfer/ImportTexts.h"
#include "core/history/transfer/RecordTexts.h"
#include "core/text/CodePage.h"

namespace tamsel::history {
namespace {

using transfer::FailureAt;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 6> kHeader = {"单号",     "快递公司", "备注",
                                                     "签收状态", "最新跟踪", "全部跟踪"};
// Index of 全部跟踪 both in kHeader and in each row read back.
constexpr std::size_t kTraceColumn = 5;

void AppendField(std::string& row, std::string_view field) {
    // Only a field holding one of these four characters is quoted: a"b becomes "a""b", a,b becomes
    // "a,b", and abc is written bare.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += field;
        return;
    }
    row += '"';
    for (const char c : field) {
        row += c;
        if (c == '"') {
            row += '"';
        }
    }
    row += '"';
}

std::string EscapedTracePart(std::string_view part) {
    std::string out;
    for (const char c : part) {
        // Reversed by Unescape. The backslash is escaped too, so a text holding a backslash
        // followed by t is written with the backslash doubled and reads back as those two
        // characters, not as a TAB.
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The 0-based trace line with the newest time (the first of equals), by the GBK bytes the
// import compares.
std::optional<std::size_t> NewestLine(const HistoryRecord& record) {
    // Strict > leaves the earlier index in place on a tie; with no time lines the loop never runs
    // and nothing is returned.
    const auto times = text::Split(text::TextOf(record.times), text::kCrLf);
    std::optional<std::size_t> newest;
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (!newest || times[k] > times[*newest]) {
            newest = k;
        }
    }
    return newest;
}

std::string RowOf(const HistoryRecord& record) {
    const auto lines = transfer::TraceLinesOf(record);
    std::string newest;
    // k indexes the time lines, and TraceLinesOf yields at least as many lines as there are times,
    // so lines[*k] is in range.
    if (const auto k = NewestLine(record)) {
        newest = lines[*k].time + " " + lines[*k].description;
    }
    std::string trace;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // LF goes between lines but not after the last, so TraceOf reads back the same count of
        // lines.
        trace += k == 0 ? "" : "\n";
        trace += EscapedTracePart(lines[k].time) + "\t" + EscapedTracePart(lines[k].description);
    }
    // All six fields are UTF-8: the stored GBK texts are converted here, and the trace parts came
    // converted from TraceLinesOf.
    const std::array<std::string, 6> fields = {text::GbkToUtf8(record.number),
                                               text::GbkToUtf8(record.company),
                                               text::GbkToUtf8(record.remark),
                                               IsSigned(record.descriptions) ? "已签收" : "未签收",
                                               newest,
                                               trace};
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            row += ',';
        }
        AppendField(row, fields[i]);
    }
    return row + "\r\n";
}

// --- Reading -------------------------------------------------------------------------------

struct Row {
    // The 1-based file line on which the row's first character stands.
    int line = 0;
    std::vector<std::string> fields;
};

// Splits the text into rows of fields, RFC 4180 with line ends CR LF, LF or CR.
class RowReader {
  public:
    // Only a view is kept, so the text must outlive the reader.
    explicit RowReader(std::string_view text) : text_(text) {}

    // The next row that is not empty; nothing at the end of the text or at a failure.
    std::optional<Row> Next() {
        while (at_ < text_.size()) {
            // A line end at the start of a row is skipped but counted, so a blank line never
            // yields a row of one empty field.
            if (EndOfLine()) {
                continue;  // an empty line
            }
            Row row;
            row.line = line_;
            while (true) {
                std::string field;
                // The reason is kept in failure_ and the row is dropped; a caller tells the end of
                // the text from a failure only through failure().
                if (!ReadField(field)) {
                    return std::nullopt;
                }
                row.fields.push_back(std::move(field));
                // A comma always starts another field, so a,b, gives three fields, the last one
                // empty.
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                // The field ended at a line end or at the end of the text; a line end is consumed
                // so that the next call starts on the following line.
                EndOfLine();
                return row;
            }
        }
        return std::nullopt;
    }

    const std::optional<ImportFailure>& failure() const { return failure_; }

  private:
    // Takes a line end at the current place: true when there was one.
    bool EndOfLine() {
        // CR LF is tried first so that it counts as one line end, not two; a lone CR or a lone LF
        // counts as one as well.
        if (text_.substr(at_, 2) == "\r\n") {
            at_ += 2;
        } else if (at_ < text_.size() && (text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        } else {
            return false;
        }
        ++line_;
        return true;
    }

    bool Fail(int line, std::string_view reason) {
        failure_ = FailureAt(line, reason);
        return false;
    }

    bool ReadField(std::string& field) {
        if (at_ < text_.size() && text_[at_] == '"') {
            return ReadQuoted(field);
        }
        // An unquoted field runs to the next comma, CR or LF, or to the end of the text.
        const std::size_t end = text_.find_first_of(",\r\n", at_);
        const std::string_view plain =
            text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
        // A quote inside an unquoted field, as in ab"c, is refused rather than kept.
        if (plain.find('"') != std::string_view::npos) {
            return Fail(line_, texts::kQuoteInField);
        }
        field.assign(plain);
        at_ += plain.size();
        return true;
    }

    bool ReadQuoted(std::string& field) {
        // An unclosed quote is reported on the line where it opened, not at the end of the text.
        const int opened = line_;
        ++at_;
        while (true) {
            if (at_ >= text_.size()) {
                return Fail(opened, texts::kOpenQuote);
            }
            const char c = text_[at_];
            if (c == '"') {
                // Two quotes inside a quoted field stand for one; a single quote closes the field.
                if (text_.substr(at_, 2) == "\"\"") {
                    field += '"';
                    at_ += 2;
                    continue;
                }
                ++at_;
                break;
            }
            // Line breaks inside quotes stay in the field and are counted the way EndOfLine counts
            // them: CR LF once, at its LF, and a lone CR or LF once.
            if (c == '\n' || (c == '\r' && text_.substr(at_, 2) != "\r\n")) {
                ++line_;
            }
            field += c;
            ++at_;
        }
        // After the closing quote only a comma, a line end or the end of the text may follow, so
        // "ab"c fails here.
        if (at_ < text_.size() && text_.find_first_of(",\r\n", at_) != at_) {
            return Fail(line_, texts::kAfterQuote);
        }
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    // The 1-based file line of at_, raised at every line end, inside quotes as well as outside.
    int line_ = 1;
    std::optional<ImportFailure> failure_;
};

// "全部跟踪的第 k 条..." for the record at `line`.
ImportFailure TraceLineFailure(int line, std::size_t k, std::string_view what) {
    // k is 1-based: the first trace line is 1.
    return FailureAt(line,
                     text::Text(texts::kTraceLineBefore) + std::to_string(k) + text::Text(what));
}

// Appends to out and undoes EscapedTracePart. It returns false for a backslash at the end of part
// or before any character other than a backslash, t, n or r; out may then already hold part of the
// text.
bool Unescape(std::string_view part, std::string& out) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '\\') {
            out += part[i];
            continue;
        }
        if (++i == part.size()) {
            return false;
        }
        switch (part[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

// The lines of a 全部跟踪 field, or why they cannot be read.
std::variant<std::vector<transfer::TraceLineText>, ImportFailure> TraceOf(std::string_view cell,
                                                                          int line) {
    std::vector<transfer::TraceLineText> trace;
    std::size_t k = 0;
    for (std::size_t at = 0; at < cell.size();) {
        // With no further LF the line runs to the end of the cell and at then passes the end. So a
        // final LF adds no line, and an empty cell gives no trace.
        const std::size_t end = std::min(cell.find('\n', at), cell.size());
        std::string_view one = cell.substr(at, end - at);
        at = end + 1;
        ++k;
        // A CR before the LF is dropped, so CR LF lines read like LF lines; a CR anywhere else
        // stays part of the text.
        if (one.ends_with('\r')) {
            one.remove_suffix(1);
        }
        const std::size_t tab = one.find('\t');
        // Exactly one TAB is needed, so an empty line between two lines fails here, as does a line
        // with two TABs.
        if (tab == std::string_view::npos || one.find('\t', tab + 1) != std::string_view::npos) {
            return TraceLineFailure(line, k, texts::kTraceNoTab);
        }
        transfer::TraceLineText parsed;
        if (!Unescape(one.substr(0, tab), parsed.time) ||
            !Unescape(one.substr(tab + 1), parsed.description)) {
            return TraceLineFailure(line, k, texts::kTraceEscape);
        }
        trace.push_back(std::move(parsed));
    }
    return trace;
}

// The line of the first byte that is not UTF-8, or 0 when all are.
int FirstLineNotUtf8(std::string_view bytes) {
    int line = 1;
    for (std::size_t at = 0; at < bytes.size();) {
        // A length of 0 is taken as a sequence that is not UTF-8.
        const std::size_t n = text::Utf8SequenceLength(bytes.substr(at));
        if (n == 0) {
            return line;
        }
        // Lines are counted as RowReader counts them, so this line matches the numbering of row
        // failures.
        if (bytes[at] == '\n' || (bytes[at] == '\r' && bytes.substr(at, 2) != "\r\n")) {
            ++line;
        }
        at += n;
    }
    return 0;
}

}  // namespace

std::string HistoryCsv(std::span<const HistoryRecord> records) {
    // The header fields hold no comma, quote or line break, so they are joined without
    // AppendField.
    std::string out(kByteOrderMark);
    for (std::size_t i = 0; i < kHeader.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += kHeader[i];
    }
    out += "\r\n";
    for (const HistoryRecord& record : records) {
        out += RowOf(record);
    }
    return out;
}

HistoryFileRead ReadHistoryCsv(std::string_view bytes) {
    HistoryFileRead read;
    // The whole text is checked before any row is read, so a bad byte anywhere fails the read,
    // even after rows that would parse.
    if (const int bad = FirstLineNotUtf8(bytes); bad != 0) {
        read.failure = FailureAt(bad, texts::kNotUtf8);
        return read;
    }
    RowReader rows(bytes);
    const std::optional<Row> header = rows.Next();
    if (!header) {
        read.failure = rows.failure() ? *rows.failure() : FailureAt(0, texts::kEmptyFile);
        return read;
    }
    // The four-iterator std::equal also compares lengths, so a header with a seventh column fails.
    if (!std::equal(header->fields.begin(), header->fields.end(), kHeader.begin(), kHeader.end())) {
        std::string expected;
        for (std::size_t i = 0; i < kHeader.size(); ++i) {
            expected += i == 0 ? "" : ",";
            expected += kHeader[i];
        }
        read.failure =
            FailureAt(header->line, text::Text(texts::kNotHistoryFile) + text::Utf8ToGbk(expected));
        return read;
    }
    while (const std::optional<Row> row = rows.Next()) {
        if (row->fields.size() != kHeader.size()) {
            // Clearing keeps the rule that a read with a failure carries no records.
            read.records.clear();
            read.failure = FailureAt(row->line, text::Text(texts::kColumnsBefore) +
                                                    std::to_string(row->fields.size()) +
                                                    text::Text(texts::kColumnsAfter));
            return read;
        }
        auto trace = TraceOf(row->fields[kTraceColumn], row->line);
        if (auto* failure = std::get_if<ImportFailure>(&trace)) {
            read.records.clear();
            read.failure = std::move(*failure);
            return read;
        }
        // Columns 3 and 4 are not passed on, and the record takes the line its row begins on.
        auto record = transfer::CheckFoundRecord({row->line, row->fields[0], row->fields[1],
                                                  row->fields[2], std::get<0>(std::move(trace))});
        if (auto* failure = std::get_if<ImportFailure>(&record)) {
            read.records.clear();
            read.failure = std::move(*failure);
            return read;
        }
        read.records.push_back(std::get<HistoryRecord>(std::move(record)));
    }
    // Next also returns nothing after a syntax failure, so the reader is asked which of the two
    // ended the loop.
    if (rows.failure()) {
        read.records.clear();
        read.failure = rows.failure();
    }
    return read;
}

}  // namespace tamsel::history
