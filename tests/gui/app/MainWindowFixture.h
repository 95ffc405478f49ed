#pragma once
// A main window on a temporary program directory, with scripted message boxes, a recording
// shell, a fake tray icon, a recorded program end and a plain widget for the web pane.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <ostream>
#include <vector>

#include "Deployment.h"
#include "FakeTrayIcon.h"
#include "gui/app/MainForm.h"
#include "gui/app/MainMenus.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PressableLabel.h"
#include "gui/app/WorkerPool.h"
#include "gui/common/QtEventLoop.h"
#include "support/RecordingShell.h"
#include "support/ScriptedFileDialogs.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tamsel::test {

class MainWindowFixture : public testing::Test {
  public:
    gui::MainWindowServices Services() {
        return {
            .messageBoxes = *windowBoxes,
            .shell = shell,
            .eventLoop = eventLoop,
            .programDir = dir.path(),
            .historyStore = store,
            .vendorBase = "http://127.0.0.1:9",
            .remoteConfig = {deployment::kVersion, "http://127.0.0.1:9/query?type="},
            .endProgram = [this](int code) { exitCodes.push_back(code); },
            .makeTrayIcon = [this] { return std::make_unique<FakeTrayIcon>(tray); },
            .makeWebPane = [](QWidget* parent) { return new QWidget(parent); },
            .cookies = cookies,
            .fileDialogs = fileDialogs,
        };
    }

    // Builds and shows the window, and lets its start-up workers finish.
    gui::MainWindow& Open() {
        window = std::make_unique<gui::MainWindow>(Services());
        window->show();
        Settle();
        return *window;
    }

    // Waits for the workers and runs the updates they posted.
    void Settle() {
        window->Workers().WaitForAll();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    gui::MainForm& Form() { return window->Form(); }

    // Stores a record directly, as an earlier run would have left it. GBK texts.
    void StoreRecord(const std::string& number, const std::string& company,
                     const std::string& times = {}, const std::string& descriptions = {},
                     const std::string& remark = std::string(history::kDefaultRemark)) {
        store.EnsureHistoryFiles();
        history::WriteResult result;
        store.AddHistoryRecord(number, company, times, descriptions, remark,
                               [&result](const history::WriteResult& r) { result = r; });
        ASSERT_EQ(result.outcome, history::WriteOutcome::Written);
    }

    // The entries the store holds now.
    std::vector<text::Text> StoredEntries() {
        std::vector<text::Text> entries;
        store.ReloadHistoryList([&entries](const history::ListResult& r) { entries = r.entries; });
        return entries;
    }

    // The texts of the history list, in list order.
    QStringList ListTexts() {
        QStringList texts;
        for (int i = 0; i < Form().historyList->count(); ++i) {
            texts.append(Form().historyList->item(i)->text());
        }
        return texts;
    }

    // Both history files' bytes, to see that nothing was written.
    std::string HistoryFiles() {
        return TempDir::ReadFile(dir / "Date.edb") + '|' + TempDir::ReadFile(dir / "Date.edt");
    }

    template <typename W>
    W* Find(const QString& name) {
        return window->findChild<W*>(name);
    }

    TempDir dir;
    web::CookieJar cookies;
    // Nothing else holds the files in these tests, except where a test holds them on purpose
    // to see the store give up: it gives up soon.
    history::HistoryStore store{dir.path(),
                                history::HistoryStore::Options{std::chrono::milliseconds(300)}};
    ScriptedMessageBoxes boxes;
    ScriptedFileDialogs fileDialogs;
    // The window's message boxes: the scripted ones, unless a test shows the real ones.
    platform::MessageBoxes* windowBoxes = &boxes;
    RecordingShell shell;
    gui::QtEventLoop eventLoop;
    FakeTrayIcon::Record tray;
    std::vector<int> exitCodes;
    std::unique_ptr<gui::MainWindow> window;
};

}  // namespace tamsel::test
