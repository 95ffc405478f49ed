/*
 * Turns stored GBK records into UTF-8 trace lines for the writers, and turns what a reader found
 * back into a GBK record, checking each text on the way. CheckFoundRecord converts number, company
 * and remark in turn, then every trace line, and returns at the first text that fails.
 */
#include "core/history/transfer/RecordTexts.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/history/store/HistoryTable.h"
#include "core/history/transfer/ImportTexts.h"
#include "core/text/CodePage.h"

namespace tamsel::history::transfer {
namespace {

// U+1F600 and the like.
std::string CodePointText(char32_t c) {
    char out[16];
    // %04X pads to four hex digits: 0x41 gives U+0041 and 0x1F600 gives U+1F600. Sixteen bytes
    // hold "U+", eight digits and the terminator.
    std::snprintf(out, sizeof out, "U+%04X", unsigned(c));
    return out;
}

// The GBK form of one text of the record, or why it has none (`name` says which text).
std::optional<text::Text> GbkOf(std::string_view utf8, std::string_view name, int line,
                                std::optional<ImportFailure>& failure) {
    // A zero byte is refused before conversion, with a reason of its own.
    if (utf8.find('\0') != std::string_view::npos) {
        failure = FailureAt(line, text::Text(name) + text::Text(texts::kZeroChar));
        return std::nullopt;
    }
    char32_t refused = 0;
    auto gbk = text::Utf8ToGbkStrict(utf8, &refused);
    if (!gbk) {
        // The message names the character that Utf8ToGbkStrict passed back through refused.
        failure = FailureAt(
            line, text::Text(name) + text::Text(texts::kCannotHold) + CodePointText(refused));
    }
    return gbk;
}

}  // namespace

ImportFailure FailureAt(int line, std::string_view reason) {
    return {line, text::Text(reason)};
}

std::vector<TraceLineText> TraceLinesOf(const HistoryRecord& record) {
    const auto times = text::Split(text::TextOf(record.times), text::kCrLf);
    const auto descriptions = text::Split(text::TextOf(record.descriptions), text::kCrLf);
    // Three times and two descriptions, for example, give three lines, the third with an empty
    // description.
    std::vector<TraceLineText> lines(std::max(times.size(), descriptions.size()));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k < times.size()) {
            lines[k].time = text::GbkToUtf8(times[k]);
        }
        if (k < descriptions.size()) {
            lines[k].description = text::GbkToUtf8(descriptions[k]);
        }
    }
    return lines;
}

std::variant<HistoryRecord, ImportFailure> CheckFoundRecord(const FoundRecord& found) {
    const int line = found.line;
    // An empty number fails before any conversion; the later check catches a number that becomes
    // empty in GBK.
    if (found.number.empty()) {
        return FailureAt(line, texts::kEmptyNumber);
    }
    std::optional<ImportFailure> failure;
    HistoryRecord record;
    record.line = line;
    // Each slot binds a found text to the record field it fills, so one loop checks all three in
    // order: number, company, remark.
    const struct {
        const std::string& utf8;
        text::Text& gbk;
        std::string_view name;
    } slots[] = {{found.number, record.number, texts::kNumberName},
                 {found.company, record.company, texts::kCompanyName},
                 {found.remark, record.remark, texts::kRemarkName}};
    for (const auto& slot : slots) {
        auto gbk = GbkOf(slot.utf8, slot.name, line, failure);
        if (!gbk) {
            return *failure;
        }
        // The limit counts GBK bytes, so whether a text fits depends on how many bytes each of its
        // characters takes, not only on its length.
        if (gbk->size() > std::size_t(kHistoryTextWidth)) {
            return FailureAt(line, text::Text(slot.name) + text::Text(texts::kTooLong));
        }
        slot.gbk = std::move(*gbk);
    }
    // A number of only what GBK drops (a byte-order mark) is empty all the same.
    if (record.number.empty()) {
        return FailureAt(line, texts::kEmptyNumber);
    }
    for (const TraceLineText& trace : found.trace) {
        auto time = GbkOf(trace.time, texts::kTraceName, line, failure);
        // The description is converted only when the time was, so failure holds the first error.
        auto description =
            time ? GbkOf(trace.description, texts::kTraceName, line, failure) : std::nullopt;
        if (!time || !description) {
            return *failure;
        }
        // Only the CR LF pair is refused, since it separates the lines of times and descriptions;
        // a lone CR or LF stays in the text.
        if (text::Contains(*time, text::kCrLf) || text::Contains(*description, text::kCrLf)) {
            return FailureAt(line, texts::kTraceLineBreak);
        }
        // Every line, the last too, is followed by CR LF, so N trace lines give N CR LF on each
        // side and an empty trace leaves both texts empty.
        record.times += *time;
        record.times += text::kCrLf;
        record.descriptions += *description;
        record.descriptions += text::kCrLf;
    }
    return record;
}

}  // namespace tamsel::history::transfer
