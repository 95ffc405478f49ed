/*
 * Hands a link, given as GBK text, to the desktop's default handler through QDesktopServices.
 */
#include "gui/common/QtShell.h"

#include <QDesktopServices>
#include <QUrl>

#include "gui/common/QtText.h"

namespace tamsel::gui {

void QtShell::OpenLink(const std::string& link) {
    QDesktopServices::openUrl(QUrl(ToQString(link), QUrl::TolerantMode));
}

}  // namespace tamsel::gui
