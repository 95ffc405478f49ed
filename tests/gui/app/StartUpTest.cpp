// The program's start against the demo vendor service program: the remote configuration is
// fetched before any window exists; without exactly two items the network message shows and
// the program ends with code 0, with no file written and no tray icon.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <optional>

#include "MainWindowFixture.h"
#include "core/settings/RemoteConfig.h"
#include "gui/app/ProgramStart.h"
#include "support/Gbk.h"
#include "support/Loopback.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::test {
namespace {

const std::string kSep(settings::kItemSeparator);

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

    window = Start(vendor);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(window, nullptr);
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
