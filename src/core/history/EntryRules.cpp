/*
 * Text rules for history list entries: they split out an entry's number, check a typed number
 * before it is added, and shape the company, provisional entry text and remark around '-' and '('.
 */
#include "core/history/EntryRules.h"

namespace tamsel::history {

text::Text NumberPartOfEntry(std::string_view entry) {
    const int first = text::Find(entry, "-");
    // Without two '-' an entry has no number part and yields the empty text.
    if (first == -1) {
        return {};
    }
    const int second = text::Find(entry, "-", first + 1);
    if (second == -1) {
        return {};
    }
    return text::Text(entry.substr(std::size_t(first), std::size_t(second - first - 1)));
}

bool IsNumberListed(const std::vector<text::Text>& entries, std::string_view typedNumber) {
    // Only the typed number is trimmed; entries are compared as their number part stands.
    const text::Text number = text::Trim(typedNumber);
    for (const auto& entry : entries) {
        if (NumberPartOfEntry(entry) == number) {
            return true;
        }
    }
    return false;
}

AddNumberVerdict CheckNumberToAdd(const std::vector<text::Text>& entries,
                                  std::string_view typedNumber) {
    // The empty check comes first, so an empty number is never compared with the list.
    if (typedNumber.empty()) {
        return AddNumberVerdict::EmptyNumber;
    }
    if (IsNumberListed(entries, typedNumber)) {
        return AddNumberVerdict::AlreadyListed;
    }
    return AddNumberVerdict::Add;
}

text::Text CompanyForStore(std::string_view boxText) {
    // Keeps the text after the last '-', or the whole text when there is none, upper-cased in
    // ASCII; e.g. "x-yz" becomes "YZ".
    const text::Text name =
        text::Contains(boxText, "-") ? text::TextAfterLast(boxText, "-") : text::Text(boxText);
    return text::ToUpperAscii(name);
}

text::Text ProvisionalEntryText(std::string_view typedNumber, std::string_view selectedItem) {
    return text::Text(typedNumber) + "-" + text::TextAfterLast(selectedItem, "-");
}

text::Text RemarkPrefill(std::string_view entry) {
    return text::TextBefore(entry, "(");
}

text::Text RemarkToSave(std::string_view typedRemark) {
    return text::Trim(typedRemark);
}

}  // namespace tamsel::history
