#pragma once
// The decisions of the add-number and remark dialogs, on plain GBK texts. The entry texts
// themselves (EntryNumberOf, RemarkPrefillOf, StoredCompanyOf) are in HistoryStore.h.
//
// A history-list entry reads: remark label, signed state, "-", number, "-", company
// (双击备注(未签收)-1234-顺丰).

#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::history {

// "快递单号不能为空！": the number box is empty.
inline constexpr std::string_view kEmptyNumberMessage =
    "\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5\xA3\xA1";
// "历史记录框中已经有此单号！": the number is listed already.
inline constexpr std::string_view kNumberListedMessage =
    "\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xBF\xF2\xD6\xD0\xD2\xD1\xBE\xAD\xD3\xD0\xB4\xCB\xB5\xA5"
    "\xBA\xC5\xA3\xA1";
// "该单号已不在历史记录中，备注未保存！": the record of the remark dialog is gone.
inline constexpr std::string_view kRemarkNotSavedMessage =
    "\xB8\xC3\xB5\xA5\xBA\xC5\xD2\xD1\xB2\xBB\xD4\xDA\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xD6\xD0"
    "\xA3\xAC\xB1\xB8\xD7\xA2\xCE\xB4\xB1\xA3\xB4\xE6\xA3\xA1";

enum class AddNumberVerdict { Add, EmptyNumber, AlreadyListed };

// What the add-number dialog does with a typed number, given the listed records' numbers.
// Only the empty text is empty: a number of blanks passes that test; the duplicate test is
// FindHistoryNumber's (trimmed comparison with each record's number).
AddNumberVerdict CheckNumberToAdd(const std::vector<text::Text>& listedNumbers,
                                  std::string_view typedNumber);

// The provisional list entry shown until the list is rebuilt: the number as typed, "-", and
// the part after the last "-" of the box's selected item (empty when none is selected).
text::Text ProvisionalEntryText(std::string_view typedNumber, std::string_view selectedItem);

// The remark as it is saved: without surrounding blanks (ASCII and full-width).
text::Text RemarkToSave(std::string_view typedRemark);

}  // namespace tamsel::history
