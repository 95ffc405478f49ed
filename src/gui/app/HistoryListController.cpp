#include "gui/app/HistoryListController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

#include "core/find/HistoryFindIndex.h"
#include "core/history/store/HistoryStore.h"
#include "core/tracking/Catalogue.h"
#include "gui/app/HistoryListPlace.h"
#include "gui/app/HistoryListRows.h"
#include "gui/app/MainForm.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtText.h"
#include "gui/history/AddNumberDialog.h"
#include "gui/history/HistoryFailure.h"
#include "gui/history/RemarkDialog.h"

namespace tamsel::gui {

HistoryListController::HistoryListController(history::HistoryStore& store, MainForm& form,
                                             WorkerPool& workers, platform::MessageBoxes& boxes,
                                             platform::EventLoop& eventLoop, QObject* parent)
    : QObject(parent),
      store_(store),
      form_(form),
      workers_(workers),
      boxes_(boxes),
      eventLoop_(eventLoop) {
    // Runs on the thread of the change, which may be a worker.
    store_.SetChangeHandler([this] { changeReload_ = StartReload(); });
    connect(form_.historyList, &QListWidget::itemSelectionChanged, this,
            &HistoryListController::SelectEntry);
    connect(form_.historyList, &QListWidget::itemDoubleClicked, this,
            &HistoryListController::EditRemark);
}

HistoryListController::~HistoryListController() {
    store_.SetChangeHandler({});
}

void HistoryListController::EnsureFilesThenReload() {
    StartReload([this] { store_.EnsureHistoryFiles(); });
}

void HistoryListController::RequestReload() {
    StartReload();
}

std::uint64_t HistoryListController::StartReload(std::function<void()> before) {
    const std::uint64_t request = ++latestReload_;
    workers_.Start([this, request, before = std::move(before)](std::stop_token stop) {
        if (before) {
            before();
        }
        if (stop.stop_requested()) {
            return;
        }
        store_.ReloadHistoryList(
            [this, request](const history::ListResult& result) {
                // Prepared here, on the worker, once per rebuild; the user-interface thread
                // gets the entries and the index, not the records' texts.
                auto index = std::make_shared<const find::HistoryFindIndex>(
                    find::HistoryFindIndex::Of(result));
                history::ListResult shown;
                shown.entries = result.entries;
                shown.numbers = result.numbers;
                shown.status = result.status;
                workers_.PostToUi(
                    [this, request, shown = std::move(shown), index = std::move(index)] {
                        Q_EMIT listRead();
                        ApplyReload(request, shown, index);
                    });
            },
            history::ListRead::EntriesAndTexts);
    });
    return request;
}

void HistoryListController::ApplyReload(std::uint64_t request, const history::ListResult& result,
                                        std::shared_ptr<const find::HistoryFindIndex> index) {
    if (request != latestReload_.load()) {
        return;  // a newer rebuild is on its way
    }
    QListWidget* list = form_.historyList;
    const bool hadEntries = list->count() > 0;
    if (!result.status.ok() && hadEntries) {
        return;  // the store could not be read now: the list stays as it was
    }
    const HistoryListPlace place = HistoryListPlace::Of(*list, kNumberRole);
    {
        const QSignalBlocker quiet(list);  // a rebuild is not a selection by the user
        list->clear();
        for (std::size_t i = 0; i < result.entries.size(); ++i) {
            AppendEntry(result.entries[i], result.numbers[i]);  // the store gives both
        }
    }
    findIndex_ = std::move(index);
    ApplyFilter();  // before the place comes back, so that it is found among the rows shown
    place.RestoreIn(*list);
    shownReload_ = request;
    // The last entries gone: their trace goes with them. A rebuild that removed nothing leaves
    // the rows alone, such as a query's rows when its record could not be stored.
    if (hadEntries && list->count() == 0 && result.status.ok()) {
        form_.traceList->clear();
    }
}

void HistoryListController::AppendEntry(const text::Text& entry, const text::Text& number) {
    auto* item = new QListWidgetItem(ToQString(entry), form_.historyList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The record's own number, exactly as stored: the entry text may not give it back.
    item->setData(kNumberRole, QByteArray::fromStdString(number));
}

text::Text HistoryListController::NumberAt(int row) const {
    return form_.historyList->item(row)->data(kNumberRole).toByteArray().toStdString();
}

std::vector<text::Text> HistoryListController::Numbers() const {
    std::vector<text::Text> numbers;
    numbers.reserve(std::size_t(form_.historyList->count()));
    for (int i = 0; i < form_.historyList->count(); ++i) {
        numbers.push_back(NumberAt(i));
    }
    return numbers;
}

std::vector<text::Text> HistoryListController::Entries() const {
    std::vector<text::Text> entries;
    const QListWidget* list = form_.historyList;
    entries.reserve(std::size_t(list->count()));
    for (int i = 0; i < list->count(); ++i) {
        entries.push_back(ToGbk(list->item(i)->text()));
    }
    return entries;
}

int HistoryListController::SelectedRow() const {
    const QList<QListWidgetItem*> selected = form_.historyList->selectedItems();
    return selected.isEmpty() ? -1 : form_.historyList->row(selected.front());
}

void HistoryListController::SelectEntry() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    const text::Text entry = ToGbk(form_.historyList->item(row)->text());
    const text::Text number = NumberAt(row);
    form_.traceList->clear();
    // The number from the record; the company ends the entry text, after its last "-" (a
    // company name never holds one).
    if (text::Contains(entry, "-")) {
        form_.companyBox->setEditText(
            ToQString(tracking::CompanyDisplayText(text::TextAfterLast(entry, "-"))));
        form_.numberBox->setText(ToQString(number));
    }
    // The walk lets events run, so another selection may come first; only the latest shows.
    const std::uint64_t selection = ++latestSelection_;
    QPointer<HistoryListController> self(this);
    store_.ShowStoredTrace(number, &eventLoop_,
                           [self, selection](const history::TraceResult& result) {
                               if (self == nullptr || selection != self->latestSelection_) {
                                   return;
                               }
                               QTreeWidget* trace = self->form_.traceList;
                               trace->clear();
                               for (const history::TraceRow& row : result.rows) {
                                   auto* item = new QTreeWidgetItem(trace);
                                   item->setText(1, ToQString(row.time));
                                   item->setText(2, ToQString(row.description));
                               }
                           });
}

void HistoryListController::EditRemark() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    // The record is remembered now: a rebuild while the dialog is open must not move the
    // remark to another record.
    const std::int64_t position = row + 1;
    const text::Text entry = ToGbk(form_.historyList->item(row)->text());
    RemarkDialog dialog(
        entry,
        [this, position, entry](const text::Text& remark) {
            // Shared: a deferred save completes after this call has returned, and then tells
            // a failure itself.
            auto saved = std::make_shared<RemarkSaved>(RemarkSaved::Saved);
            QPointer<HistoryListController> self(this);
            store_.SaveRemark(
                remark, position, entry, [self, saved](const history::WriteResult& r) {
                    if (r.outcome == history::WriteOutcome::RecordGone) {
                        *saved = RemarkSaved::RecordGone;
                    } else if (self != nullptr &&
                               TellHistoryFailure(self->boxes_, self->store_, r.status)) {
                        *saved = RemarkSaved::NotWritten;
                    }
                });
            return *saved;
        },
        boxes_, form_.window());
    dialog.exec();
}

void HistoryListController::AddNumber() {
    // The rebuild that the store's change asks for; it may reach the list before the dialog
    // has closed.
    std::uint64_t covering = 0;
    AddNumberDialog dialog(
        boxes_, Numbers(),
        [this, &covering](const text::Text& number, const text::Text& company) {
            auto stored = std::make_shared<bool>(true);
            QPointer<HistoryListController> self(this);
            store_.AddHistoryRecord(
                number, company, {}, {}, text::Text(history::kDefaultRemark),
                [self, stored](const history::WriteResult& r) {
                    if (self != nullptr &&
                        TellHistoryFailure(self->boxes_, self->store_, r.status)) {
                        *stored = false;
                    }
                });
            covering = changeReload_;
            return *stored;
        },
        form_.window());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    ShowProvisionalEntry(dialog.provisionalEntry(), dialog.addedNumber(), covering);
}

void HistoryListController::AddProvisionalEntry(const text::Text& entry, const text::Text& number) {
    // Called as the store's add completes, right after its change asked for a rebuild.
    ShowProvisionalEntry(entry, number, changeReload_);
}

void HistoryListController::ShowProvisionalEntry(const text::Text& entry, const text::Text& number,
                                                 std::uint64_t covering) {
    if (shownReload_ >= covering) {
        return;  // rebuilt since the record was stored: its entry is there
    }
    AppendEntry(entry, number);
}

std::vector<text::Text> HistoryListController::CheckedNumbers() const {
    std::vector<text::Text> numbers;
    for (int i = 0; i < form_.historyList->count(); ++i) {
        if (form_.historyList->item(i)->checkState() == Qt::Checked) {
            numbers.push_back(NumberAt(i));
        }
    }
    return numbers;
}

void HistoryListController::DeleteChecked() {
    QListWidget* list = form_.historyList;
    if (list->count() == 0) {
        return;
    }
    const std::vector<text::Text> numbers = CheckedNumbers();
    QPointer<HistoryListController> self(this);
    store_.DeleteCheckedEntries(numbers, &eventLoop_, [self](const history::DeleteResult& r) {
        if (self != nullptr) {
            TellHistoryFailure(self->boxes_, self->store_, r.status);
        }
    });
}

void HistoryListController::SetAllChecked(bool checked) {
    QListWidget* list = form_.historyList;
    for (int i = 0; i < list->count(); ++i) {
        // While a find hides entries, the user checks what is shown, not what is out of sight.
        if (!list->isRowHidden(i)) {
            list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void HistoryListController::Filter(const text::Text& typed) {
    findText_ = typed;
    ApplyFilter();
}

void HistoryListController::ApplyFilter() {
    QListWidget* list = form_.historyList;
    if (findIndex_ == nullptr || text::Trim(findText_).empty()) {
        ShowOnlyRows(*list, {});
        return;
    }
    // A provisional entry, past the index's records, stays shown: the rebuild that brings its
    // record into the index is on its way.
    ShowOnlyRows(*list, findIndex_->Matches(findText_));
}

bool HistoryListController::SelectFirstShown() {
    QListWidget* list = form_.historyList;
    const int row = FirstShownRow(*list);
    if (row < 0) {
        return false;
    }
    // Not quiet: the selection changing is what shows the entry, as a click does.
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row));
    return true;
}

}  // namespace tamsel::gui
