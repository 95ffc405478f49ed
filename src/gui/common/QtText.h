#pragma once
// The one crossing between core's GBK texts and Qt's UTF-16 strings.

#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::gui {

QString ToQString(std::string_view gbk);
text::Text ToGbk(const QString& text);  // characters GBK lacks become "?"
QStringList ToQStringList(const std::vector<text::Text>& texts);

}  // namespace tamsel::gui
