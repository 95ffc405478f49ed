#pragma once
// Where the user stands in the history list, carried across a rebuild: the current entry,
// held by its record rather than by its row (a rebuild moves rows when records come and go),
// and how far the list is scrolled.
//
// A record is named by its number and by which of the records with that number it is, since
// the same number may be stored twice (typed once with blanks, or by another copy of the
// program).

#include <optional>

#include "core/text/GbkText.h"

class QListWidget;

namespace tamsel::gui {

class HistoryListPlace {
  public:
    // The place in `list`, whose items keep their record's number (GBK bytes) under
    // `numberRole`.
    static HistoryListPlace Of(const QListWidget& list, int numberRole);

    // Makes the same record's entry current and selected again in the rebuilt `list`, without
    // a word to the list's listeners: the window shows that record already. When the record is
    // gone no entry is current, and the window keeps what it shows.
    void RestoreIn(QListWidget& list) const;

  private:
    int numberRole_ = 0;
    std::optional<text::Text> number_;
    int occurrence_ = 0;  // how many entries before it hold the same number
    int scrolled_ = 0;
};

}  // namespace tamsel::gui
