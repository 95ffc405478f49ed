#pragma once
// What a company box makes of text the user typed rather than picked: the company name it
// stands for, and the list item it is nearest to, which the list scrolls to while the user
// types (without picking it).

#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::tracking {

// The company name of a box text: the part after its last "-" (the whole text without one),
// without surrounding blanks. 顺丰, "S-顺丰" and " 顺丰 " all give 顺丰.
text::Text CompanyNameOf(std::string_view boxText);

// The 0-based index of the first list item that the typed text leads to, or -1 for none:
// the first item whose text begins with the typed text (ASCII letters in any case), else the
// first whose service code begins with the typed text's code ("shun", "顺" and "S-顺丰" all
// lead to S-顺丰). Blank text leads nowhere.
int ItemNearestTyped(const std::vector<text::Text>& items, std::string_view typed);

}  // namespace tamsel::tracking
