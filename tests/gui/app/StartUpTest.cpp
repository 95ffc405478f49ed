// The program's start against the demo vendor service program: the window is built while the
// remote configuration is fetched and shows only once it arrived; without exactly two items
// the network message shows and the program ends with code 0, with no window ever shown, no
// file written and no tray icon.
#include <gtest/gtest.h>

#include <httplib.h>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "MainWindowFixture.h"
#include "core/settings/RemoteConfig.h"
#include "gui/app/ProgramStart.h"
#include "support/Gbk.h"
#include "support/Loopback.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::test {
namespace {

const std::string kSep(settings::kItemSeparator);

// Records every window that the application shows.
class ShownWindows final : public QObject {
  public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow()) {
            shown.push_back(widget->metaObject()->className());
        }
        return false;
    }
    std::vector<std::string> shown;
};

// A vendor whose /Var.asp answers only once the test opens the gate (or after 10 s).
class GatedVendor {
  public:
    explicit GatedVendor(std::string body) : body_(std::move(body)) {
        server_.Get("/Var.asp", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            asked_ = true;
            opened_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
            response.set_content(body_, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~GatedVendor() {
        Open();
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    std::string body_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool asked_ = false;
    bool open_ = false;
};

class StartUpTest : public MainWindowFixture {
  protected:
    std::unique_ptr<gui::MainWindow> Start(const std::string& vendor, bool inTray = false) {
        gui::MainWindowServices services = Services();
        services.vendorBase = vendor;
        services.remoteConfig.clear();
        services.startInTray = inTray;
        return gui::StartProgram(std::move(services));
    }
};

// --tray: the same start, with the window away in the tray instead of on the screen.
TEST_F(StartUpTest, AStartIntoTheTrayShowsOnlyTheTrayIcon) {
    VendorServiceProcess service;
    window = Start(service.Url(), true);
    ASSERT_NE(window, nullptr);
    Settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tray.shows, 1);
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_EQ(window->LatestVersion(), "1.2");
    EXPECT_TRUE(std::filesystem::exists(dir / "Date.edb"));
}

TEST_F(StartUpTest, TwoItemsStartTheProgram) {
    VendorServiceProcess service;
    window = Start(service.Url());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    Settle();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_EQ(tray.shows, 1);
    EXPECT_EQ(window->LatestVersion(), "1.2");
    // The start-up workers ran: the history files exist now.
    EXPECT_TRUE(std::filesystem::exists(dir / "Date.edb"));
}

// While the configuration is on its way the window is not shown and nothing of the start-up
// has run: no tray icon, no history file, no message.
TEST_F(StartUpTest, NothingShowsOrStartsBeforeTheConfigurationArrived) {
    GatedVendor vendor("1.2" + kSep + "http://127.0.0.1:1/query?type=");
    ShownWindows windows;
    struct {
        bool looked = false;
        std::vector<std::string> shown;
        int trayShows = -1;
        bool historyFiles = true;
        std::size_t messages = 1;
    } during;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (during.looked || !vendor.Asked()) {
            return;
        }
        during.looked = true;
        during.shown = windows.shown;
        during.trayShows = tray.shows;
        during.historyFiles = std::filesystem::exists(dir / "Date.edb");
        during.messages = boxes.shown.size();
        vendor.Open();
    });
    watcher.start();

    window = Start(vendor.Url());
    watcher.stop();

    ASSERT_TRUE(during.looked);
    EXPECT_TRUE(during.shown.empty());
    EXPECT_EQ(during.trayShows, 0);
    EXPECT_FALSE(during.historyFiles);
    EXPECT_EQ(during.messages, 0u);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windows.shown, std::vector<std::string>{"tamsel::gui::MainWindow"});
    Settle();
    EXPECT_EQ(tray.shows, 1);
    EXPECT_EQ(window->LatestVersion(), "1.2");
    EXPECT_TRUE(std::filesystem::exists(dir / "Date.edb"));
}

enum class Failure { OneItem, ThreeItems, Unreachable, NeverAnswers };

class FailedStartTest : public StartUpTest, public testing::WithParamInterface<Failure> {};

TEST_P(FailedStartTest, EndsWithTheMessageAndNothingElse) {
    TempDir files;
    std::optional<VendorServiceProcess> service;
    std::optional<SilentListener> silent;
    std::string vendor;
    switch (GetParam()) {
        case Failure::OneItem:
        case Failure::ThreeItems:
            TempDir::WriteFile(files / "Var.asp", GetParam() == Failure::OneItem
                                                      ? "1.2"
                                                      : "1.2" + kSep + "q" + kSep + "x");
            service.emplace(std::vector<std::string>{"--var-body", (files / "Var.asp").string()});
            vendor = service->Url();
            break;
        case Failure::Unreachable:
            vendor = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort());
            break;
        case Failure::NeverAnswers:
            silent.emplace();
            vendor = silent->Url();
            break;
    }
    // Events keep running during the fetch on this thread.
    bool ticked = false;
    QTimer::singleShot(50, [&ticked] { ticked = true; });
    const auto start = std::chrono::steady_clock::now();

    ShownWindows windows;
    window = Start(vendor);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(window, nullptr);
    // No window was ever shown, and none is left over, hidden.
    EXPECT_TRUE(windows.shown.empty());
    for (QWidget* each : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<gui::MainWindow*>(each), nullptr);
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, G("由于网络太卡导致数据加载不全,请重新打开软件重试！"));
    EXPECT_EQ(boxes.shown[0].title, G("信息："));
    EXPECT_EQ(boxes.shown[0].buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(tray.shows, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    if (GetParam() == Failure::NeverAnswers) {
        // Held until the bound, and not much longer.
        EXPECT_GE(elapsed, std::chrono::seconds(settings::kRemoteConfigBoundSeconds));
        EXPECT_LT(elapsed, std::chrono::seconds(settings::kRemoteConfigBoundSeconds + 15));
        EXPECT_TRUE(ticked);
    }
}

std::string NameOf(const testing::TestParamInfo<Failure>& info) {
    switch (info.param) {
        case Failure::OneItem:
            return "OneItem";
        case Failure::ThreeItems:
            return "ThreeItems";
        case Failure::Unreachable:
            return "Unreachable";
        case Failure::NeverAnswers:
            break;
    }
    return "NeverAnswers";
}

INSTANTIATE_TEST_SUITE_P(Replies, FailedStartTest,
                         testing::Values(Failure::OneItem, Failure::ThreeItems,
                                         Failure::Unreachable, Failure::NeverAnswers),
                         NameOf);

}  // namespace
}  // namespace tamsel::test
