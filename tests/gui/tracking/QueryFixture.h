#pragma once
// The main window against a tracking service on 127.0.0.1 that answers from the demo vendor
// service's own answers and parcels, recording what it received.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "TrackingAnswers.h"
#include "app/MainWindowFixture.h"
#include "core/history/HistoryTable.h"
#include "core/history/RecordFileEngine.h"
#include "core/web/RecordingServer.h"
#include "gui/common/QtText.h"
#include "gui/tracking/QueryController.h"
#include "support/Gbk.h"

namespace tamsel::test {

class QueryFixture : public MainWindowFixture {
  public:
    ~QueryFixture() override { ReleaseSlowAnswers(); }

    // Opens the window with the query base of the test service (or `queryBase`).
    void OpenWith(const std::string& queryBase = {}) {
        gui::MainWindowServices services = Services();
        services.remoteConfig = {"1.2", queryBase.empty() ? server.Url("/query?type=") : queryBase};
        window = std::make_unique<gui::MainWindow>(std::move(services));
        window->show();
        Settle();
    }

    gui::QueryController& Query() { return *window->findChild<gui::QueryController*>(); }

    void SetAnswerOptions(const vendor::AnswerOptions& options) {
        std::lock_guard lock(mutex_);
        options_ = options;
    }

    // Types into the two boxes (UTF-8) and clicks 查询.
    void RunQuery(const char* company, const char* number) {
        Form().companyBox->setEditText(QString::fromUtf8(company));
        Form().numberBox->setText(QString::fromUtf8(number));
        Form().queryButton->click();
    }

    // The (ID, 跟踪时间, 到达站) texts of the trace list, in UTF-8.
    std::vector<std::array<std::string, 3>> Rows() {
        std::vector<std::array<std::string, 3>> rows;
        const QTreeWidget* list = Form().traceList;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                            item->text(2).toStdString()});
        }
        return rows;
    }

    QStringList ListTexts() {
        QStringList texts;
        for (int i = 0; i < Form().historyList->count(); ++i) {
            texts.append(Form().historyList->item(i)->text());
        }
        return texts;
    }

    // Every record's number, company, times, texts and remark, read from the files.
    std::vector<std::vector<std::string>> StoredRecords() {
        using namespace history::field;
        history::RecordFileEngine engine;
        const std::string name = (dir.path() / "Date").string();
        EXPECT_TRUE(engine.OpenStore(name, {.alias = {}, .readOnly = true}).ok());
        const history::FieldRef fields[] = {kNumber, kCompany, kTimes, kDescriptions, kRemark};
        auto rows = engine.ReadRecords(0, 1000, fields);
        engine.CloseAllStores();
        std::vector<std::vector<std::string>> records;
        if (rows.ok()) {
            for (const history::RecordRow& row : rows.value) {
                records.push_back(row.values);
            }
        }
        return records;
    }

    // The target of the last request the service received.
    std::string LastTarget() {
        const auto requests = server.Requests();
        if (requests.empty()) {
            return {};
        }
        const std::string line = requests.back().RequestLine();  // GET <target> HTTP/1.1
        const std::size_t from = line.find(' ') + 1;
        return line.substr(from, line.rfind(' ') - from);
    }

    // The decoded values of the last request's parameters.
    std::pair<std::string, std::string> LastTypeAndNumber() {
        std::lock_guard lock(mutex_);
        return {lastType_, lastNumber_};
    }

    void ReleaseSlowAnswers() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

    const vendor::ParcelBook& Book() { return book_; }
    const vendor::Parcel& ParcelNumbered(const std::string& number) {
        for (const vendor::Parcel& parcel : book_.Parcels()) {
            if (parcel.number == number) {
                return parcel;
            }
        }
        throw std::runtime_error("no demo parcel " + number);
    }

  private:
    void Answer(const httplib::Request& request, httplib::Response& response) {
        vendor::TrackingQuery query{request.get_param_value("type"),
                                    request.get_param_value("postid")};
        vendor::AnswerOptions options;
        {
            std::lock_guard lock(mutex_);
            options = options_;
            lastType_ = query.type;
            lastNumber_ = query.postid;
        }
        const vendor::TrackingAnswer answer = vendor::AnswerTrackingQuery(book_, query, options);
        if (answer.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            releasedChanged_.wait_for(lock, answer.delay, [this] { return released_; });
        }
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    }

    vendor::ParcelBook book_ = *vendor::ParcelBook::Load(TAMSEL_PARCELS_FILE);
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    vendor::AnswerOptions options_;
    std::string lastType_;
    std::string lastNumber_;

  public:
    RecordingServer server{[this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    }};
};

}  // namespace tamsel::test
