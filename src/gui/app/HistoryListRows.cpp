/*
 * Hides and shows history-list rows by a per-row flag vector, and finds the first visible row;
 * rows are hidden, never removed.
 */
#include "gui/app/HistoryListRows.h"

#include <QListWidget>

namespace tamsel::gui {

void ShowOnlyRows(QListWidget& list, const std::vector<bool>& shown) {
    for (int row = 0; row < list.count(); ++row) {
        // A row past the vector's end gets hide false, so it shows.
        const bool hide = std::size_t(row) < shown.size() && !shown[std::size_t(row)];
        if (list.isRowHidden(row) != hide) {
            list.setRowHidden(row, hide);
        }
    }
}

int FirstShownRow(const QListWidget& list) {
    for (int row = 0; row < list.count(); ++row) {
        if (!list.isRowHidden(row)) {
            return row;
        }
    }
    return -1;
}

}  // namespace tamsel::gui
