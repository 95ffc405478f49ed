/*
 * Asks the desktop's file dialog for one path to open or save, over whichever window is active,
 * and answers with the chosen path and the index of the filter in use. The request's GBK filters
 * become Qt strings joined with ";;", and the first of them starts selected.
 */
#include "gui/common/QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "gui/common/QtText.h"

namespace tamsel::gui {

std::optional<platform::FileDialogAnswer> QtFileDialogs::Ask(
    const platform::FileDialogRequest& request) {
    QStringList filters;
    for (const std::string& filter : request.filters) {
        filters.append(ToQString(filter));
    }
    // QFileDialog writes the filter the user ends with back into this string, so it starts as the
    // first filter, or empty when there are none.
    QString chosenFilter = filters.isEmpty() ? QString() : filters.front();
    const QString title = ToQString(request.title);
    const QString proposed = QString::fromStdString(request.proposed.string());
    QWidget* parent = QApplication::activeWindow();
    const QString chosen =
        request.mode == platform::FileDialogMode::Save
            ? QFileDialog::getSaveFileName(parent, title, proposed,
                                           filters.join(QStringLiteral(";;")), &chosenFilter)
            : QFileDialog::getOpenFileName(parent, title, proposed,
                                           filters.join(QStringLiteral(";;")), &chosenFilter);
    // An empty name means the dialog was cancelled, and no answer is given.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    // Example: with filters "A (*.txt)" and "B (*.csv)" and B chosen, the index is 1; a filter not
    // in the list gives -1, which becomes 0.
    const qsizetype filter = filters.indexOf(chosenFilter);
    return platform::FileDialogAnswer{std::filesystem::path(chosen.toStdString()),
                                      std::size_t(filter < 0 ? 0 : filter)};
}

}  // namespace tamsel::gui
