#include "gui/app/HistoryEntryDelegate.h"

#include <QEvent>
#include <QListWidget>

namespace tamsel::gui {

HistoryEntryDelegate::HistoryEntryDelegate(QListWidget& list)
    : QStyledItemDelegate(&list), list_(list) {
    list_.setItemDelegate(this);
    list_.installEventFilter(this);
}

QSize HistoryEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // Every entry is one line with its check box, so its text alone decides its size. Texts of
    // entries long gone are dropped now and then.
    if (sizes_.size() > 2 * list_.count() + 64) {
        sizes_.clear();
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    auto known = sizes_.constFind(text);
    if (known == sizes_.constEnd()) {
        known = sizes_.insert(text, QStyledItemDelegate::sizeHint(option, index));
    }
    return *known;
}

bool HistoryEntryDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &list_) {
        return QStyledItemDelegate::eventFilter(watched, event);  // an editor's
    }
    // Only watched: the base class would take the list for an editor and its keys for edits.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizes_.clear();
    }
    return false;
}

}  // namespace tamsel::gui
