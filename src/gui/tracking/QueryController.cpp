/*
 * Runs a parcel query when the query button is clicked. It checks the typed company and number,
 * then waits for the reply while events keep running. On a trace reply it lists the lines and
 * stores them in the history, adding a provisional entry when the record is new. running_ and the
 * disabled button keep queries from nesting. QPointer checks cover the controller being destroyed
 * during any wait.
 */
#include "gui/tracking/QueryController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include "core/history/store/HistoryStore.h"
#include "core/platform/MessageBoxes.h"
#include "core/tracking/ParcelQuery.h"
#include "gui/app/HistoryListController.h"
#include "gui/app/MainForm.h"
#include "gui/common/QtText.h"
#include "gui/history/HistoryFailure.h"

namespace tamsel::gui {
namespace {

void ShowMessage(platform::MessageBoxes& boxes, const text::Text& text,
                 platform::MessageIcon icon = platform::MessageIcon::None) {
    platform::Message message;
    message.text = text;
    message.icon = icon;
    boxes.Show(message);
}

}  // namespace

QueryController::QueryController(QueryServices services, MainForm& form,
                                 HistoryListController& history, QObject* parent)
    : QObject(parent),
      services_(services),
      form_(form),
      history_(history),
      digits_(&services.eventLoop) {
    setObjectName(QStringLiteral("QueryController"));
    connect(form_.queryButton, &QPushButton::clicked, this, &QueryController::RunQuery);
}

text::Text QueryController::QueryBase() const {
    // The query base is the second remote-configuration entry; with fewer than two entries an
    // empty text is passed on.
    return services_.remoteConfig.size() >= 2 ? services_.remoteConfig[1] : text::Text();
}

void QueryController::RunQuery() {
    if (running_) {
        return;  // a second query never starts inside the first one's wait
    }
    const text::Text boxText = ToGbk(form_.companyBox->currentText());
    const text::Text typedNumber = ToGbk(form_.numberBox->text());
    // When the input cannot be queried, the user sees why and nothing else changes.
    if (const auto message = tracking::QueryInputMessage(boxText, typedNumber)) {
        ShowMessage(services_.messageBoxes, *message);
        return;
    }

    running_ = true;
    form_.queryButton->setEnabled(false);
    form_.traceList->clear();
    if (form_.IsHistoryListExpanded()) {
        form_.ToggleHistoryList();
    }

    // Events run during the wait; the window may even go away meanwhile.
    QPointer<QueryController> self(this);
    tracking::ParcelQuery query =
        tracking::QueryParcel(QueryBase(), boxText, typedNumber,
                              {services_.eventLoop, services_.cookies, digits_, timeoutSeconds_});
    // QueryParcel returned after events ran; a destroyed controller must touch none of its
    // members.
    if (self == nullptr) {
        return;
    }
    companyCode_ = query.target.code;
    lastReply_ = std::move(query.reply);

    const tracking::QueryReply& read = query.read;
    if (read.kind == tracking::QueryReply::Kind::Trace) {
        ShowTrace(read.lines);
        // These pending events may destroy the controller too, so it is checked again before
        // storing.
        services_.eventLoop.ProcessPendingEvents();
        if (self == nullptr) {
            return;
        }
        StoreTrace(query.payload);
    }
    // Re-enabled before any error box is shown, so while that box is open the controller is no
    // longer marked running.
    form_.queryButton->setEnabled(true);
    running_ = false;
    if (read.kind == tracking::QueryReply::Kind::Error) {
        ShowMessage(services_.messageBoxes, read.errorText, platform::MessageIcon::Error);
    }
}

void QueryController::ShowTrace(const std::vector<tracking::TraceLine>& lines) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::number(i + 1));
        row->setText(1, ToQString(lines[i].ftime));
        row->setText(2, ToQString(lines[i].context));
        rows.append(row);
    }
    form_.traceList->addTopLevelItems(rows);
}

void QueryController::StoreTrace(const tracking::HistoryPayload& payload) {
    // The store looks the number up and updates or adds in one step: another copy of the
    // program may have stored it since this window's list was built.
    QPointer<QueryController> self(this);
    services_.historyStore.FindOrAddHistoryRecord(
        payload.number, payload.company, payload.times, payload.texts,
        text::Text(history::kDefaultRemark),
        [self, number = payload.number](const history::WriteResult& result) {
            // The store's callback may arrive after the controller is gone; a failed status is
            // reported to the user and also ends it.
            if (self == nullptr ||
                TellHistoryFailure(self->services_.messageBoxes, self->services_.historyStore,
                                   result.status)) {
                return;
            }
            // Only a record the store added gets a provisional entry; the number fills both of its
            // arguments.
            if (result.added) {
                // The number alone shows until the rebuild brings the full entry.
                self->history_.AddProvisionalEntry(number, number);
            }
        });
}

}  // namespace tamsel::gui
