// The texts of the history list and its dialogs.
#include "core/history/store/HistoryStore.h"

namespace tamsel::history {
namespace {

constexpr std::string_view kSign = "\xC7\xA9\xCA\xD5";  // 签收
constexpr std::string_view kPerson = "\xC8\xCB";        // 人
constexpr std::string_view kAnd = "\xB2\xA2";           // 并
constexpr std::string_view kDash = "-";

}  // namespace

bool IsSigned(std::string_view descriptions) {
    // Only bytes before the first zero count; with no zero, find gives npos and substr keeps the
    // whole view.
    const std::string_view text = descriptions.substr(0, descriptions.find('\0'));
    // Every match of the three markers contains 签收, so look for that and check around it.
    for (std::size_t p = text.find(kSign); p != std::string_view::npos;
         p = text.find(kSign, p + 1)) {
        const bool person = text.substr(p + kSign.size(), kPerson.size()) == kPerson &&
                            text::StartsCharacter(text, p);
        // 并 is two bytes, hence p >= 2 before looking back; the space check needs p >= 1.
        const bool joint =
            p >= 2 && text.substr(p - 2, 2) == kAnd && text::StartsCharacter(text, p - 2);
        const bool spaced = p >= 1 && text[p - 1] == ' ' && text::StartsCharacter(text, p - 1);
        if (person || joint || spaced) {
            return true;
        }
    }
    return false;
}

Text SignedStateOf(std::string_view descriptions) {
    return Text(IsSigned(descriptions) ? kSignedLabel : kUnsignedLabel);
}

Text RemarkLabelOf(std::string_view remark) {
    return remark.empty() ? Text(kDefaultRemark) : Text(remark);
}

Text HistoryEntryText(std::string_view remark, std::string_view descriptions,
                      std::string_view number, std::string_view company) {
    // Builds the same text as RemarkLabelOf + SignedStateOf + the dashed parts in one reserved
    // buffer, + 2 for the dashes: an empty remark, a signed trace, number 123 and company ABC give
    // 双击备注(已签收)-123-ABC.
    const std::string_view label = remark.empty() ? kDefaultRemark : remark;
    const std::string_view state = IsSigned(descriptions) ? kSignedLabel : kUnsignedLabel;
    Text entry;
    entry.reserve(label.size() + state.size() + number.size() + company.size() + 2);
    entry += label;
    entry += state;
    entry += kDash;
    entry += number;
    entry += kDash;
    entry += company;
    return entry;
}

Text EntryNumberOf(std::string_view entry) {
    const int first = text::Find(entry, kDash);
    if (first == -1) {
        return {};
    }
    const int second = text::Find(entry, kDash, first + 1);
    if (second == -1) {
        return {};
    }
    // The start and length treat Find's results as 1-based dash positions: in a-123-b they are 2
    // and 6, giving substr(2, 3) = 123.
    return Text(entry.substr(std::size_t(first), std::size_t(second - first - 1)));
}

// The first match wins, so with duplicate numbers the earliest entry is returned.
int FindHistoryEntry(const std::vector<Text>& entries, std::string_view typedNumber) {
    const Text number = text::Trim(typedNumber);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (EntryNumberOf(entries[i]) == number) {
            return int(i + 1);
        }
    }
    return -1;
}

int FindHistoryNumber(const std::vector<Text>& numbers, std::string_view typedNumber) {
    const Text number = text::Trim(typedNumber);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Stored numbers are compared byte for byte; only the typed side is trimmed.
        if (numbers[i] == number) {
            return int(i + 1);
        }
    }
    return -1;
}

std::optional<EntryParts> SplitHistoryEntry(std::string_view entry) {
    // A dash in the remark, number or company gives more than three parts and so no result; part
    // 0, the remark and state, is dropped.
    auto parts = text::Split(entry, kDash);
    if (parts.size() != 3) {
        return std::nullopt;
    }
    return EntryParts{std::move(parts[1]), std::move(parts[2])};
}

Text RemarkPrefillOf(std::string_view entry) {
    // The "(" opens the signed-state label, so this yields the remark label, 双击备注 included, unless
    // the remark itself holds "(".
    return text::TextBefore(entry, "(");
}

Text StoredCompanyOf(std::string_view companyBoxText) {
    return text::ToUpperAscii(text::TextAfterLastOrWhole(companyBoxText, kDash));
}

std::vector<TraceRow> TraceRowsOf(std::string_view times, std::string_view descriptions) {
    const auto timeLines = text::Split(text::TextOf(times), text::kCrLf);
    const auto textLines = text::Split(text::TextOf(descriptions), text::kCrLf);
    std::vector<TraceRow> rows;
    rows.reserve(timeLines.size());
    // Rows follow the time lines only; description lines beyond the last time line are dropped.
    for (std::size_t k = 0; k < timeLines.size(); ++k) {
        rows.push_back({timeLines[k], k < textLines.size() ? textLines[k] : Text()});
    }
    return rows;
}

}  // namespace tamsel::history
