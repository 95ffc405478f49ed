#include "core/tracking/TypedCompany.h"

#include "core/tracking/Catalogue.h"

namespace tamsel::tracking {

text::Text CompanyNameOf(std::string_view boxText) {
    return text::Trim(text::TextAfterLastOrWhole(boxText, "-"));
}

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

}  // namespace tamsel::tracking
