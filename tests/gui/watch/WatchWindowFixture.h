#pragma once
// The real main window against the demo vendor service on loopback, with its history, its
// hive, its schedule file and its autostart folder in the test's temporary folder. The
// notices go through the real session bus of the test run (dbus-run-session).

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>

#include "Deployment.h"
#include "app/MainWindowFixture.h"
#include "core/history/store/HistoryStore.h"
#include "gui/common/QtText.h"
#include "gui/watch/ParcelWatch.h"
#include "gui/watch/WatchController.h"
#include "gui/watch/WatchMenuItems.h"
#include "support/Gbk.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::test {

class WatchWindowFixture : public MainWindowFixture {
  public:
    gui::MainWindowServices WatchServices() {
        gui::MainWindowServices services = Services();
        services.remoteConfig = {deployment::kVersion, service->Url() + "/query?type="};
        services.registryHive = dir / "config" / "registry.reg";
        services.watch.stateFile = dir / "state" / "watch.ini";
        services.watch.autostartEntry = dir / "config" / "autostart" / "tamsel.desktop";
        services.watch.programPath = "/opt/tamsel/tamsel";
        services.watch.refreshAllSpacing = spacing;
        return services;
    }

    void OpenWatched(std::vector<std::string> serviceOptions = {}) {
        if (!service) {
            service.emplace(std::move(serviceOptions));
        }
        window.reset();
        window = std::make_unique<gui::MainWindow>(WatchServices());
        window->show();
        Settle();
        // The start-up read of the records, and the reads after the list's first rebuild.
        ASSERT_TRUE(WaitUntil([this] { return Watch().ToolTip().size() > 0; }));
    }

    gui::WatchController& Watch() { return window->Watch().Controller(); }
    gui::WatchMenuItems& Items() { return window->Watch().MenuItems(); }

    // Runs events until `done` holds; false after `limit`.
    static bool WaitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    // 全部刷新 from the 文件 menu, to its end.
    void RefreshAllToTheEnd() {
        Items().RefreshAll().trigger();
        ASSERT_TRUE(
            WaitUntil([this] { return !Watch().RefreshingAll(); }, std::chrono::seconds(60)));
    }

    // Types into the two boxes (UTF-8) and clicks 查询: a query by hand.
    void RunQuery(const char* company, const char* number) {
        Form().companyBox->setEditText(QString::fromUtf8(company));
        Form().numberBox->setText(QString::fromUtf8(number));
        Form().queryButton->click();
    }

    // Every record as the store holds it now.
    std::vector<history::HistoryRecord> Records() {
        history::RecordsResult read;
        store.ReadHistoryRecords([&read](const history::RecordsResult& r) { read = r; });
        return read.records;
    }

    std::chrono::milliseconds spacing{50};
    std::optional<VendorServiceProcess> service;
};

}  // namespace tamsel::test
