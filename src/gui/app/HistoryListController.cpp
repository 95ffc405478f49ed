#include "gui/app/HistoryListController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

#include "core/history/HistoryStore.h"
#include "core/tracking/Catalogue.h"
#include "gui/app/MainForm.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtText.h"
#include "gui/history/AddNumberDialog.h"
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
    store_.SetChangeHandler([this] { RequestReload(); });
    connect(form_.historyList, &QListWidget::currentRowChanged, this,
            &HistoryListController::SelectEntry);
    connect(form_.historyList, &QListWidget::itemDoubleClicked, this,
            &HistoryListController::EditRemark);
}

HistoryListController::~HistoryListController() {
    store_.SetChangeHandler({});
}

void HistoryListController::EnsureFilesThenReload() {
    const std::uint64_t request = ++latestReload_;
    workers_.Start([this, request](std::stop_token stop) {
        store_.EnsureHistoryFiles();
        if (stop.stop_requested()) {
            return;
        }
        store_.ReloadHistoryList([this, request](const history::ListResult& result) {
            workers_.PostToUi(
                [this, request, entries = result.entries] { ApplyReload(request, entries); });
        });
    });
}

void HistoryListController::RequestReload() {
    const std::uint64_t request = ++latestReload_;
    workers_.Start([this, request](std::stop_token stop) {
        if (stop.stop_requested()) {
            return;
        }
        store_.ReloadHistoryList([this, request](const history::ListResult& result) {
            workers_.PostToUi(
                [this, request, entries = result.entries] { ApplyReload(request, entries); });
        });
    });
}

void HistoryListController::ApplyReload(std::uint64_t request,
                                        const std::vector<text::Text>& entries) {
    if (request != latestReload_.load()) {
        return;  // a newer rebuild is on its way
    }
    QListWidget* list = form_.historyList;
    const QSignalBlocker quiet(list);  // a rebuild is not a selection by the user
    list->clear();
    for (const text::Text& entry : entries) {
        AppendEntry(entry);
    }
    if (list->count() == 0) {
        form_.traceList->clear();
    }
}

void HistoryListController::AppendEntry(const text::Text& entry) {
    auto* item = new QListWidgetItem(ToQString(entry), form_.historyList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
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

void HistoryListController::SelectEntry() {
    const int row = form_.historyList->currentRow();
    if (row < 0) {
        return;
    }
    const text::Text entry = ToGbk(form_.historyList->item(row)->text());
    form_.traceList->clear();
    if (const auto parts = history::SplitHistoryEntry(entry)) {
        form_.companyBox->setEditText(ToQString(tracking::CompanyDisplayText(parts->company)));
        form_.numberBox->setText(ToQString(parts->number));
    }
    // The walk lets events run, so another selection may come first; only the latest shows.
    const std::uint64_t selection = ++latestSelection_;
    QPointer<HistoryListController> self(this);
    store_.ShowStoredTrace(history::EntryNumberOf(entry), &eventLoop_,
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
    const int row = form_.historyList->currentRow();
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
            // Shared: a deferred save completes after this call has returned.
            auto saved = std::make_shared<bool>(true);
            store_.SaveRemark(remark, position, entry, [saved](const history::WriteResult& r) {
                *saved = r.outcome != history::WriteOutcome::RecordGone;
            });
            return *saved;
        },
        boxes_, form_.window());
    dialog.exec();
}

void HistoryListController::AddNumber() {
    AddNumberDialog dialog(
        boxes_, Entries(),
        [this](const text::Text& number, const text::Text& company) {
            store_.AddHistoryRecord(number, company, {}, {}, text::Text(history::kDefaultRemark));
        },
        form_.window());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Shown until the rebuild replaces it. The rebuild the add started may already have
    // been applied, so one more is asked for; older results are dropped.
    AppendEntry(dialog.provisionalEntry());
    RequestReload();
}

void HistoryListController::DeleteChecked() {
    QListWidget* list = form_.historyList;
    if (list->count() == 0) {
        return;
    }
    std::vector<text::Text> numbers;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            numbers.push_back(history::EntryNumberOf(ToGbk(list->item(i)->text())));
        }
    }
    store_.DeleteCheckedEntries(numbers, &eventLoop_);
}

void HistoryListController::SetAllChecked(bool checked) {
    QListWidget* list = form_.historyList;
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace tamsel::gui
