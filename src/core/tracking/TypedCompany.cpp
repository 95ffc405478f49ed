/*
 * Matches text that a user typed for a courier company against the company list items and the
 * courier catalogue. ItemNearestTyped picks the first item the text leads to. ResolveTypedCompany
 * runs a fixed chain of ever looser tests over the catalogue's names and service codes, and stops
 * at the first test that finds any company. ResolveTypedCompany reads list items and catalogue
 * rows by the same index.
 */
#include "core/tracking/TypedCompany.h"

#include <algorithm>

#include "core/tracking/Catalogue.h"

namespace tamsel::tracking {
namespace {

bool IsAsciiWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters and digits of ASCII alone, at least one.
bool IsAsciiWord(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsAsciiWordByte);
}

}  // namespace

text::Text CompanyNameOf(std::string_view boxText) {
    return text::Trim(text::TextAfterLastOrWhole(boxText, "-"));
}

// Only the blank test trims: the prefix test compares the text as given, so leading blanks stop
// the first pass from matching.
int ItemNearestTyped(const std::vector<text::Text>& items, std::string_view typed) {
    if (text::Trim(typed).empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].size() >= typed.size() &&
            text::EqualsIgnoreCase(std::string_view(items[i]).substr(0, typed.size()), typed)) {
            return int(i);
        }
    }
    const text::Text code = ServiceCodeOf(typed);
    // An empty code would begin every item's code, so text without one leads nowhere rather than
    // to the first item.
    if (code.empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (ServiceCodeOf(items[i]).starts_with(code)) {
            return int(i);
        }
    }
    return -1;
}

CompanyResolution ResolveTypedCompany(std::string_view typed) {
    CompanyResolution resolution;
    const text::Text trimmed = text::Trim(typed);
    if (trimmed.empty()) {
        return resolution;
    }
    // names and codes hold one entry per catalogue row, and matching reads them at each list
    // item's index, so row i must describe item i.
    const std::vector<text::Text> items = CompanyListItems();
    std::vector<text::Text> names;
    std::vector<text::Text> codes;
    for (const text::Text& row : text::Split(CourierCatalogue, text::kCrLf)) {
        names.push_back(text::TextAfterLast(row, "="));
        codes.push_back(ServiceCodeOf(names.back()));
    }
    // Returns true when the test found anything, so the || chain below stops at the first test
    // with a result: one index gives Company, several give Ambiguous with every found item.
    auto decide = [&](const std::vector<std::size_t>& found) {
        if (found.size() == 1) {
            resolution.kind = CompanyResolution::Kind::Company;
            resolution.boxText = items[found.front()];
        } else if (found.size() > 1) {
            resolution.kind = CompanyResolution::Kind::Ambiguous;
            for (const std::size_t i : found) {
                resolution.candidates.push_back(items[i]);
            }
        }
        return !found.empty();
    };
    auto matching = [&](auto&& matches) {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (matches(i)) {
                found.push_back(i);
            }
        }
        return found;
    };
    const text::Text name = CompanyNameOf(trimmed);
    const text::Text wideName = text::ToFullWidth(text::ToUpperAscii(name));
    const text::Text code = ServiceCodeOf(trimmed);
    const bool word = IsAsciiWord(name);
    if (decide(matching([&](std::size_t i) {
            return text::EqualsIgnoreCase(trimmed, items[i]) ||
                   text::EqualsIgnoreCase(trimmed, CompanyDisplayText(names[i]));
        })) ||
        decide(matching([&](std::size_t i) {
            return !name.empty() && wideName == text::ToFullWidth(text::ToUpperAscii(names[i]));
        })) ||
        decide(matching([&](std::size_t i) { return !code.empty() && code == codes[i]; })) ||
        decide(matching([&](std::size_t i) {
            return word && text::EqualsIgnoreCase(name, PinyinInitialsOf(names[i]));
        })) ||
        decide(matching([&](std::size_t i) {
            return (!name.empty() && names[i].size() >= name.size() &&
                    text::EqualsIgnoreCase(std::string_view(names[i]).substr(0, name.size()),
                                           name)) ||
                   (word && codes[i].starts_with(code));
        }))) {
        return resolution;
    }
    // Reached only when no test found a company; resolution is still Unknown here and stays so for
    // text with anything but ASCII letters and digits.
    if (IsAsciiWord(trimmed)) {
        resolution.kind = CompanyResolution::Kind::Typed;
        resolution.boxText = trimmed;
    }
    return resolution;
}

}  // namespace tamsel::tracking
