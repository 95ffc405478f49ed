// Arbitrary files offered to the history's import: either refused, at a line of the file and
// with nothing read, or read into records that the store can hold, which both forms write and
// read back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/history/store/HistoryTable.h"
#include "core/history/transfer/HistoryFile.h"

using namespace tamsel;

namespace {

// Counts LF and CR bytes separately, plus one, so a CR LF pair counts twice and the result is at
// least the true line count: "a\r\nb" gives 3, and empty input gives 1.
std::size_t Lines(std::string_view bytes) {
    return std::size_t(std::count(bytes.begin(), bytes.end(), '\n') +
                       std::count(bytes.begin(), bytes.end(), '\r')) +
           1;
}

// Traps unless the record keeps to the store's width, has no zero bytes and pairs its times with
// its descriptions line for line.
void CheckStorable(const history::HistoryRecord& r) {
    const std::size_t width = std::size_t(history::kHistoryTextWidth);
    if (r.number.empty() || r.number.size() > width || r.company.size() > width ||
        r.remark.size() > width) {
        __builtin_trap();
    }
    for (const std::string_view text : {r.number, r.company, r.remark, r.times, r.descriptions}) {
        if (text.find('\0') != std::string_view::npos) {
            __builtin_trap();
        }
    }
    // Lines end in CR LF, as many times as descriptions.
    const auto breaks = [](std::string_view s) {
        std::size_t n = 0;
        // Steps two past each match, so pairs are counted without overlap: "\r\n\r\n" counts 2.
        for (std::size_t at = s.find("\r\n"); at != std::string_view::npos;
             at = s.find("\r\n", at + 2)) {
            ++n;
        }
        return n;
    };
    // A non-empty times text must end in CR LF. "a\r\nb" has one break but a trailing "b", so it
    // traps even when descriptions also holds one break.
    if ((!r.times.empty() && !r.times.ends_with("\r\n")) ||
        breaks(r.times) != breaks(r.descriptions)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const history::HistoryFileRead read = history::ReadHistoryFile(bytes);
    if (read.failure) {
        // A refusal must carry no records, a line from 0 up to the counted bound, and a non-empty
        // reason.
        if (!read.records.empty() || read.failure->line < 0 ||
            std::size_t(read.failure->line) > Lines(bytes) || read.failure->reason.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    for (const auto& record : read.records) {
        CheckStorable(record);
    }
    // Each form must read back without failure, in the same order, since records are compared by
    // index.
    for (const auto format : {history::HistoryFormat::Csv, history::HistoryFormat::Json}) {
        const history::HistoryFileRead again =
            history::ReadHistoryFile(history::WriteHistoryFile(read.records, format));
        if (again.failure || again.records.size() != read.records.size()) {
            __builtin_trap();
        }
        for (std::size_t i = 0; i < read.records.size(); ++i) {
            const auto& a = read.records[i];
            const auto& b = again.records[i];
            // Only these five texts are compared; any other field of the record is not checked.
            if (a.number != b.number || a.company != b.company || a.remark != b.remark ||
                a.times != b.times || a.descriptions != b.descriptions) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
