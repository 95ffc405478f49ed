#pragma once
// The main window for query tests: typing and clicking 查询, and reading back the trace list,
// the history list and the history files. Where the tracking service runs is the derived
// fixture's business (QueryFixture.h: the demo vendor service program; RecordingQueryFixture.h:
// a recording server inside the test).

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <array>
#include <stdexcept>

#include "Deployment.h"
#include "TrackingAnswers.h"
#include "app/MainWindowFixture.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryTable.h"
#include "gui/common/QtText.h"
#include "gui/tracking/QueryController.h"
#include "support/Gbk.h"

namespace tamsel::test {

class QueryWindowFixture : public MainWindowFixture {
  public:
    // Opens a new window (closing one that is open) with `queryBase` as item 2 of the remote
    // configuration.
    void OpenWith(const std::string& queryBase) {
        window.reset();
        gui::MainWindowServices services = Services();
        services.remoteConfig = {deployment::kVersion, queryBase};
        window = std::make_unique<gui::MainWindow>(std::move(services));
        window->show();
        Settle();
    }

    gui::QueryController& Query() { return *window->findChild<gui::QueryController*>(); }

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

    // Every record's number, company, times, texts and remark, read from the files.
    std::vector<std::vector<std::string>> StoredRecords() {
        using namespace history::field;
        history::RecordFileEngine engine;
        const std::string name = (dir.path() / "Date").string();
        history::OpenOptions readOnly;
        readOnly.readOnly = true;
        EXPECT_TRUE(engine.OpenStore(name, readOnly).ok());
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

    // The demo parcels the service answers from.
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
    vendor::ParcelBook book_ = *vendor::ParcelBook::Load(TAMSEL_PARCELS_FILE);
};

}  // namespace tamsel::test
