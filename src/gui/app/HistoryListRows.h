#pragma once
// Which entries of the history list are shown. A find hides entries rather than removing them,
// so that row i keeps standing for the record at position i and the current entry stays.

#include <vector>

class QListWidget;

namespace tamsel::gui {

// Shows row i when `shown[i]` is set and hides it otherwise; rows beyond `shown` are shown.
// Only rows whose state changes are touched, so a keystroke that changes little costs little.
void ShowOnlyRows(QListWidget& list, const std::vector<bool>& shown);

// The first row that is not hidden; -1 when every row is hidden or there is none.
int FirstShownRow(const QListWidget& list);

}  // namespace tamsel::gui
