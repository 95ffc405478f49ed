/*
 * Wires the find bar's signals to the history list. Typed text, turned into GBK, becomes
 * HistoryListController's filter. Enter selects the first shown row. Closing hides the bar, clears
 * its text and lifts the filter.
 */
#include "gui/app/HistoryFind.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "gui/app/HistoryFindBar.h"
#include "gui/app/HistoryListController.h"
#include "gui/app/MainForm.h"
#include "gui/common/QtText.h"

namespace tamsel::gui {

HistoryFind::HistoryFind(MainForm& form, HistoryListController& history, QObject* parent)
    : QObject(parent), form_(form), history_(history) {
    HistoryFindBar* bar = form_.findBar;
    connect(bar, &HistoryFindBar::findTextChanged, this, &HistoryFind::Find);
    connect(bar, &HistoryFindBar::enterPressed, this, [this] { history_.SelectFirstShown(); });
    connect(bar, &HistoryFindBar::closeRequested, this, &HistoryFind::Close);
}

void HistoryFind::Open() {
    form_.ShowFindBar(true);
    QLineEdit* box = form_.findBar->findBox;
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

void HistoryFind::Close() {
    // A second close, such as Escape arriving after the bar is hidden, does nothing.
    if (!IsOpen()) {
        return;
    }
    QListWidget* list = form_.historyList;
    // The keyboard goes to the list before the bar that has it goes, so it lands nowhere else.
    list->setFocus(Qt::OtherFocusReason);
    form_.ShowFindBar(false);
    {
        const QSignalBlocker quiet(form_.findBar);  // the filter goes below, once
        form_.findBar->findBox->clear();
    }
    // An empty find text shows every row again.
    history_.Filter({});
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Rows hidden by the filter come back above the selected entry and can push it out of sight,
    // so it is scrolled back into view.
    if (!selected.isEmpty()) {
        list->scrollToItem(selected.front());
    }
}

bool HistoryFind::IsOpen() const {
    return form_.IsFindBarShown();
}

void HistoryFind::Find(const QString& text) {
    history_.Filter(ToGbk(text));
}

}  // namespace tamsel::gui
