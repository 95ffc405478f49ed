#pragma once
// Qt's own texts (a line edit's context menu, the standard buttons, the file dialogs) in the
// language of the program's windows, which speak Chinese.

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace tamsel::gui {

// Installs Qt's qtbase translation from Qt's translations folder (Debian's
// qt6-translations-l10n): the one of `locale` when that is a Chinese locale (zh_TW gives
// traditional characters), else simplified Chinese, as the rest of the windows; Qt's older
// "撤消" reads "撤销" as today. The translator belongs to `app`; nothing is installed, and null
// returned, when no translation is found.
QTranslator* InstallQtTranslations(QCoreApplication& app,
                                   const QLocale& locale = QLocale::system());

}  // namespace tamsel::gui
