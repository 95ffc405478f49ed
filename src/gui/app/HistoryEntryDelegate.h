#pragma once
// How the history list measures its entries. Qt's list lays every entry out again whenever
// entries are hidden or shown, and measuring the text is nearly all of that: over thousands of
// entries a find would wait for it at every keystroke. Each entry text is measured once; a
// change of the list's font or style measures again.

#include <QHash>
#include <QSize>
#include <QStyledItemDelegate>

class QListWidget;

namespace tamsel::gui {

class HistoryEntryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Becomes `list`'s delegate.
    explicit HistoryEntryDelegate(QListWidget& list);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListWidget& list_;
    mutable QHash<QString, QSize> sizes_;
};

}  // namespace tamsel::gui
