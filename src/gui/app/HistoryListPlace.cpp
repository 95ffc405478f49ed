#include "gui/app/HistoryListPlace.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>

namespace tamsel::gui {
namespace {

text::Text NumberAt(const QListWidget& list, int row, int role) {
    return list.item(row)->data(role).toByteArray().toStdString();
}

}  // namespace

HistoryListPlace HistoryListPlace::Of(const QListWidget& list, int numberRole) {
    HistoryListPlace place;
    place.numberRole_ = numberRole;
    place.scrolled_ = list.verticalScrollBar()->value();
    const QList<QListWidgetItem*> selected = list.selectedItems();
    if (selected.isEmpty()) {
        return place;
    }
    const int row = list.row(selected.front());
    place.number_ = NumberAt(list, row, numberRole);
    for (int i = 0; i < row; ++i) {
        if (NumberAt(list, i, numberRole) == *place.number_) {
            ++place.occurrence_;
        }
    }
    return place;
}

void HistoryListPlace::RestoreIn(QListWidget& list) const {
    const QSignalBlocker quiet(list);
    int row = -1;
    if (number_) {
        // The same occurrence of the number; when records with it were removed, the last
        // one left, which the current record most likely is.
        int seen = 0;
        for (int i = 0; i < list.count() && seen <= occurrence_; ++i) {
            if (NumberAt(list, i, numberRole_) == *number_) {
                row = i;
                ++seen;
            }
        }
    }
    if (row >= 0) {
        list.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    } else {
        list.selectionModel()->clear();
    }
    // The rows are laid out at once, so that the scroll bar has its new range.
    list.doItemsLayout();
    list.verticalScrollBar()->setValue(scrolled_);
}

}  // namespace tamsel::gui
