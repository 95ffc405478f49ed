/*
 * Decides the add-number dialog's verdict (empty, already listed, or add), builds the provisional
 * entry text, and trims a remark before it is saved.
 */
#include "core/history/store/EntryRules.h"

#include "core/history/store/HistoryStore.h"

namespace tamsel::history {

AddNumberVerdict CheckNumberToAdd(const std::vector<text::Text>& listedNumbers,
                                  std::string_view typedNumber) {
    if (typedNumber.empty()) {
        return AddNumberVerdict::EmptyNumber;
    }
    // Any index other than -1 means a listed number matches, so the number counts as a duplicate.
    if (FindHistoryNumber(listedNumbers, typedNumber) != -1) {
        return AddNumberVerdict::AlreadyListed;
    }
    return AddNumberVerdict::Add;
}

text::Text ProvisionalEntryText(std::string_view typedNumber, std::string_view selectedItem) {
    // For example, typed "5678" with selected item "x-1234-SF" gives "5678-SF".
    return text::Text(typedNumber) + "-" + text::TextAfterLast(selectedItem, "-");
}

text::Text RemarkToSave(std::string_view typedRemark) {
    return text::Trim(typedRemark);
}

}  // namespace tamsel::history
