// The browser module as the program loads it: this test program, like the program, does not
// link the browser engine; the module brings it in once the application runs. A missing or
// foreign module leaves the panes blank and says why, once.

#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VendorPages.h"
#include "gui/webpane/BrowserModule.h"
#include "gui/webpane/BrowserPanes.h"
#include "support/TempDir.h"

namespace tamsel::test {
namespace {

struct Reports {
    std::vector<std::string> told;
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& problem) { told.push_back(problem); };
    }
};

TEST(BrowserModule, WithoutAModuleThereAreNoPanesAndThatIsToldOnce) {
    Reports reports;
    gui::BrowserModule module(std::nullopt, reports.Sink());
    EXPECT_EQ(module.Panes(), nullptr);
    EXPECT_EQ(module.Panes(), nullptr);
    ASSERT_EQ(reports.told.size(), 1u);
    EXPECT_NE(reports.told[0].find("no browser module"), std::string::npos) << reports.told[0];
}

// Neither a file of another kind nor another plugin is taken for the module, and nothing is
// set up for the engine then.
TEST(BrowserModule, AFileThatIsNoModuleGivesNoPanes) {
    TempDir dir;
    const std::filesystem::path garbage = dir / "tamsel-browser.so";
    std::ofstream(garbage) << "not a shared object";
    // One of Qt's own plugins, from the Qt this program runs with.
    const std::filesystem::path gif =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/imageformats/libqgif.so";
    ASSERT_TRUE(std::filesystem::exists(gif)) << gif;
    for (const auto& file : {garbage, gif}) {
        SCOPED_TRACE(file);
        Reports reports;
        gui::BrowserModule module(file, reports.Sink());
        EXPECT_EQ(module.Panes(), nullptr);
        EXPECT_EQ(module.Panes(), nullptr);
        ASSERT_EQ(reports.told.size(), 1u);
        EXPECT_NE(reports.told[0].find("is no browser module"), std::string::npos)
            << reports.told[0];
    }
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
}

// The built module: loaded after the application has started, with the OpenGL context the
// engine shares made just before, it makes a browser that shows the vendor's page inside a
// place, and the pop-up pane.
TEST(BrowserModule, TheBuiltModuleMakesPanesThatShowTheVendorsPages) {
    VendorPages pages;
    Reports reports;
    gui::BrowserModule module(std::filesystem::path(TAMSEL_BROWSER_MODULE), reports.Sink());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "shared before it is needed";
    gui::BrowserPanes* panes = module.Panes();
    ASSERT_NE(panes, nullptr) << (reports.told.empty() ? "" : reports.told[0]);
    EXPECT_TRUE(reports.told.empty());
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_EQ(module.Panes(), panes);

    QWidget window;
    window.resize(736, 547);
    auto* place = new QWidget(&window);
    place->setGeometry(0, 402, 759, 150);
    window.show();
    std::vector<bool> loads;
    QWidget* browser = panes->MakeBrowser(*place, pages.Url("/RE100.htm"),
                                          [&loads](bool ok) { loads.push_back(ok); });
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&loads] { return !loads.empty(); }, int(kBrowserWait.count())));
    EXPECT_EQ(loads, std::vector<bool>{true});
    EXPECT_TRUE(pages.WasAsked("/RE100.htm"));
    EXPECT_TRUE(browser->isWindow());
    EXPECT_EQ(browser->size(), place->size());
    QPointer<QWidget> browserAlive(browser);
    delete place;  // the browser goes with its place
    EXPECT_TRUE(browserAlive.isNull());

    QWidget* popup = panes->MakePopupPane(pages.Url("/mama.htm"), QRect(0, 0, 1024, 768));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), u"PopupPaneWindow");
    EXPECT_EQ(popup->pos(), QPoint(721, 486));
    QPointer<QWidget> popupAlive(popup);
    popup->show();
    EXPECT_TRUE(QTest::qWaitFor([&pages] { return pages.WasAsked("/mama.htm"); },
                                int(kBrowserWait.count())));
    popup->close();  // destroyed when it closes
    EXPECT_TRUE(QTest::qWaitFor([&popupAlive] { return popupAlive.isNull(); }, 10'000));
}

}  // namespace
}  // namespace tamsel::test
