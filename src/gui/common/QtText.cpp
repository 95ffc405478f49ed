/*
 * Converts between core's GBK byte strings and Qt's UTF-16 strings through the code-page
 * functions.
 */
#include "gui/common/QtText.h"

#include "core/text/CodePage.h"

namespace tamsel::gui {

QString ToQString(std::string_view gbk) {
    const std::u16string units = text::GbkToUtf16(gbk);
    return QString::fromUtf16(units.data(), qsizetype(units.size()));
}

// The QString's UTF-16 units are viewed in place as char16_t; size() counts units, not characters.
text::Text ToGbk(const QString& text) {
    return text::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                std::size_t(text.size())));
}

QStringList ToQStringList(const std::vector<text::Text>& texts) {
    QStringList out;
    out.reserve(qsizetype(texts.size()));
    for (const auto& t : texts) {
        out.append(ToQString(t));
    }
    return out;
}

}  // namespace tamsel::gui
