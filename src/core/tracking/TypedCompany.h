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

// What a company typed outside the company box stands for (on a command line), taken as the
// box takes it and made definite: the first of these that holds decides.
//   1. a list item: S-申通, or the name as the catalogue writes it (E-ESM), ASCII letters in
//      any case;
//   2. a company's name: 申通, with or without the box's "X-" before it; esm or ＥＳＭ;
//   3. a company's service code: shentong;
//   4. a company's pinyin initials (PinyinInitialsOf), in any ASCII case: st, zjs;
//   5. the beginning of names (申), or for letters and digits of service codes (shent);
// one company so found is it; several are Ambiguous, with their list items. With none, text of
// ASCII letters and digits alone goes to the service as typed, as the box sends typed text
// (ems, a company the service knows by its code); any other text is Unknown.
struct CompanyResolution {
    enum class Kind { Company, Typed, Ambiguous, Unknown };
    Kind kind = Kind::Unknown;
    text::Text boxText;                  // Company: its list item; Typed: the trimmed text
    std::vector<text::Text> candidates;  // Ambiguous: the list items it may stand for
};
CompanyResolution ResolveTypedCompany(std::string_view typed);

}  // namespace tamsel::tracking
