#pragma once
// The courier catalogue and the company names, initials and service codes derived from it.
//
// The tracking service names a company by the lower-case pinyin of its name; nothing stores
// those codes: ServiceCodeOf derives one from whatever stands in the company box.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::tracking {

// 81 rows "number=name" joined by CR LF, GBK, in list order; no separator after the last row.
extern const std::string_view CourierCatalogue;

// The toneless pinyin (reading 1) of every GB2312 hanzi in the text, joined without separators;
// every other character passes through in half-width form.
text::Text PinyinOf(std::string_view text);

// Whether the first two bytes, spaces (ASCII or full-width) removed, are a GB2312 hanzi.
bool IsGb2312Hanzi(std::string_view pair);

// The first character of the name's pinyin, upper-cased; empty when the pinyin is empty or
// begins with a double-byte character.
text::Text InitialOf(std::string_view name);

// The first letter of each character's pinyin, joined: 顺丰 gives sf, 中铁快运 ztky. A
// character without a syllable gives what PinyinOf gives for it (ASCII and full-width
// characters their half-width form, so ＥＳＭ gives ESM; other double-byte characters stay
// whole; a hanzi without pinyin nothing).
text::Text PinyinInitialsOf(std::string_view text);

// InitialOf(name) + "-" + name: what a shortcut button puts into the company box.
text::Text CompanyDisplayText(std::string_view name);

// The tracking service's company code for the text of a company box.
text::Text ServiceCodeOf(std::string_view boxText);

// The items of a company box, in catalogue order: initial, "-", full-width name.
std::vector<text::Text> CompanyListItems();

// The count label's caption after a fill: "快递：(" + count + ")".
text::Text CompanyCountCaption(std::size_t count);

}  // namespace tamsel::tracking
