#pragma once
// The history list of the main window: loading it from the history store, its handlers
// (selection shows the stored trace, double-click edits the remark), and the toolbar's
// add-number, delete-checked, check-all and uncheck-all.
//
// The list is rebuilt from the store after every change, on a worker. Rebuilds are
// serialised by a request number: a result older than the latest request is dropped, so the
// list always ends as the newest rebuild left it, one entry per record. A rebuild keeps the
// current record current, wherever it stands now (HistoryListPlace.h).
//
// The current entry is the selected one: a click, the arrow keys or Space select it, and
// then the window shows its number, company and stored trace. The keyboard coming into the
// list only marks an entry, as Qt does, and changes nothing the user typed.
//
// A find (Filter) shows only the entries whose record holds the typed text. Each rebuild's
// worker reads the records' texts with the entries and prepares them for finding
// (HistoryFindIndex.h), so a keystroke only searches; the rebuild keeps the filter.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/GbkText.h"

namespace tamsel::find {
class HistoryFindIndex;
}  // namespace tamsel::find
namespace tamsel::history {
class HistoryStore;
struct ListResult;
}  // namespace tamsel::history
namespace tamsel::platform {
class EventLoop;
class MessageBoxes;
}  // namespace tamsel::platform

namespace tamsel::gui {

class MainForm;
class WorkerPool;

class HistoryListController final : public QObject {
    Q_OBJECT
  public:
    HistoryListController(history::HistoryStore& store, MainForm& form, WorkerPool& workers,
                          platform::MessageBoxes& boxes, platform::EventLoop& eventLoop,
                          QObject* parent);
    ~HistoryListController() override;

    // Start-up: creates the missing history files, then loads the list, on one worker, so the
    // load begins only once the files exist.
    void EnsureFilesThenReload();
    // Rebuilds the list from the store on a worker. Callable from any thread.
    void RequestReload();

    // The entry texts, in list order.
    std::vector<text::Text> Entries() const;
    // The 单号 of each entry's record, in list order: entry i stands for the record at
    // position i + 1. Unlike EntryNumberOf of the entry text, a remark with "-" does not
    // break it.
    std::vector<text::Text> Numbers() const;

    // Selection changed: the selected entry's number and company into their boxes, its stored
    // trace into the trace list.
    void SelectEntry();
    // Double-click: the remark dialog for the selected entry.
    void EditRemark();
    // Toolbar "添加单号".
    void AddNumber();
    // A record just stored, from the store's completion of the add: `entry` shows for it,
    // standing for `number`, until the rebuild that the store's change asked for replaces it
    // with the full entry. When that rebuild has reached the list already, the list shows
    // the record and nothing is added.
    void AddProvisionalEntry(const text::Text& entry, const text::Text& number);
    // The 单号 of each ticked entry's record, in list order.
    std::vector<text::Text> CheckedNumbers() const;
    // Toolbar "删除选中".
    void DeleteChecked();
    // Toolbar "全选" (true) and "全不选" (false), for the entries shown.
    void SetAllChecked(bool checked);

    // Shows only the entries whose record holds `typed` in its number, remark, courier (name
    // or pinyin initials) or stored trace; a blank text shows them all. Entries are hidden,
    // not removed, so rows still stand for their records and the current entry stays current.
    void Filter(const text::Text& typed);
    // Enter in the find bar: the first entry shown becomes the selected one, and the window
    // shows it, as after a click on it. False when no entry is shown.
    bool SelectFirstShown();

  Q_SIGNALS:
    // The records were read from the store for the list, on the user-interface thread: once
    // per rebuild asked for, whether its result is then shown or dropped for a newer one.
    void listRead();

  private:
    // Where a list item keeps its record's number (GBK bytes).
    static constexpr int kNumberRole = Qt::UserRole;

    // Reads the list on a worker and applies it as rebuild `request`; its number.
    std::uint64_t StartReload(std::function<void()> before = {});
    void ApplyReload(std::uint64_t request, const history::ListResult& result,
                     std::shared_ptr<const find::HistoryFindIndex> index);
    // Hides the entries the find text does not find.
    void ApplyFilter();
    // AddProvisionalEntry, once rebuild `covering` (the one that reads the new record) is
    // known.
    void ShowProvisionalEntry(const text::Text& entry, const text::Text& number,
                              std::uint64_t covering);
    void AppendEntry(const text::Text& entry, const text::Text& number);
    text::Text NumberAt(int row) const;
    // The selected entry's row; -1 when none is selected.
    int SelectedRow() const;

    history::HistoryStore& store_;
    MainForm& form_;
    WorkerPool& workers_;
    platform::MessageBoxes& boxes_;
    platform::EventLoop& eventLoop_;
    std::atomic<std::uint64_t> latestReload_{0};
    // The rebuild asked for by the store's latest change, and the newest rebuild the list
    // shows (user-interface thread only).
    std::atomic<std::uint64_t> changeReload_{0};
    std::uint64_t shownReload_ = 0;
    std::uint64_t latestSelection_ = 0;
    // The records of the list shown, prepared for finding (none before the first rebuild), and
    // the text to find (user-interface thread only).
    std::shared_ptr<const find::HistoryFindIndex> findIndex_;
    text::Text findText_;
};

}  // namespace tamsel::gui
