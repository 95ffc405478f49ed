// The updater's window against the demo vendor service program: the page, the progress, the
// end of the update with its prompts, and Cancel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ControlLookup.h"
#include "MessageBoxWatch.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"
#include "support/ZipBuilder.h"
#include "updater/UpdaterMessageBox.h"
#include "updater/UpdaterWindow.h"

namespace tamsel::updater {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::TempDir;
using test::VendorServiceProcess;

// The text of the page as the window shows it.
QString PageShown(UpdaterWindow& window) {
    // Reads the page widget's plainText property, so markup in the served page never reaches the
    // comparison; the nested-table test below relies on this to compare against the bare text
    // between its tags.
    return Child<QWidget>(window, "page")->property("plainText").toString();
}

// Each test gets a fresh temporary directory. Run drives one window to its end, and the vectors
// below collect what the window's callbacks reported.
class UpdaterWindowTest : public testing::Test {
  protected:
    // Seeds the program directory with two files, so that the before/after listings have content
    // to compare. The good update expects its restart to name program / "tamsel".
    UpdaterWindowTest() {
        fs::create_directories(program);
        TempDir::WriteFile(program / "tamsel", "the program");
        TempDir::WriteFile(program / "Date.edb", "history");
    }

    // Runs the window against `service` until it reports its end; its exit code, or -1.
    int Run(const VendorServiceProcess& service,
            const std::function<void(UpdaterWindow&)>& during = {}) {
        // The archive and the page both come from the one service process, so each test picks its
        // archive, pages and rate through the service's arguments.
        UpdatePlan plan{service.Url() + "/TamselExpress.zip", service.Url() + "/336_280.htm"};
        // The callbacks record instead of acting. offerRestart answers true, as a user who
        // accepts. tell stores "title: text", which the markup test later splits at the first ":
        // ". restart stores the path and arguments instead of launching anything.
        UpdaterWindow window(plan, program,
                             {
                                 .offerRestart =
                                     [this](const QString& text) {
                                         offers.push_back(text);
                                         return true;
                                     },
                                 .tell =
                                     [this](const QString& title, const QString& text) {
                                         told.push_back(title + QStringLiteral(": ") + text);
                                     },
                                 .restart =
                                     [this](const fs::path& p, const std::vector<std::string>& a) {
                                         restarts.push_back(p);
                                         restartArguments = a;
                                     },
                             });
        // Stays -1 until the finished signal sets it, so a run that hits the 30-second deadline
        // returns -1.
        int code = -1;
        QObject::connect(&window, &UpdaterWindow::finished, [&code](int c) { code = c; });
        window.show();
        window.Start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (code == -1 && std::chrono::steady_clock::now() < deadline) {
            // Events are pumped in 20 ms slices, and `during` runs after each slice. A callback
            // therefore sees the window many times, and each one below keeps a flag so it acts
            // only once.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (during) {
                during(window);
            }
        }
        // Read here, while the local window still exists; it is destroyed when Run returns.
        page = PageShown(window);
        bar = Child<QProgressBar>(window, "progress")->value();
        const auto* status = Child<QLabel>(window, "status");
        statusText = status->text();
        statusFormat = status->textFormat();
        return code;
    }

    TempDir dir;
    fs::path program = dir / "program";
    std::vector<QString> offers;
    std::vector<QString> told;
    std::vector<fs::path> restarts;
    std::vector<std::string> restartArguments;
    QString page;
    int bar = -1;
    QString statusText;
    Qt::TextFormat statusFormat = Qt::AutoText;
};

TEST_F(UpdaterWindowTest, GoodUpdateShowsThePageAndOffersTheRestart) {
    VendorServiceProcess service;
    // Exit code 0 means success. The bar is expected to stand at 1000 once the update has ended.
    EXPECT_EQ(Run(service), 0);
    EXPECT_TRUE(page.contains(QStringLiteral("Tamsel 快递查询小助手 新版本")))
        << page.toStdString();
    EXPECT_EQ(bar, 1000);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_TRUE(offers[0].contains(QStringLiteral("更新完成")));
    EXPECT_TRUE(offers[0].endsWith(QStringLiteral("是否立即启动程序？")));
    EXPECT_EQ(restarts, std::vector<fs::path>{program / "tamsel"});
    // Again against the vendor it was updated from.
    EXPECT_EQ(restartArguments, (std::vector<std::string>{"--vendor", service.Url()}));
    EXPECT_TRUE(told.empty());
    // A file the served archive adds, which the seeded program directory did not have.
    EXPECT_TRUE(fs::exists(program / "images/contact.gif"));
}

TEST_F(UpdaterWindowTest, RefusedArchiveIsToldAndChangesNothing) {
    // The first entry is ordinary, but the second's name leads out of the program directory. The
    // whole archive is refused: exit code 1, one message, and an unchanged listing.
    test::BuildZip(dir / "slip.zip", {{"tamsel", "evil"}, {"../evil", "x"}});
    VendorServiceProcess service({"--archive", (dir / "slip.zip").string()});
    const auto before = test::ListingWithHashes(program);
    EXPECT_EQ(Run(service), 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("更新失败: "))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("“../evil”")));
    // kUnchangedNote is turned from its UTF-8 bytes with an explicit size, so the message must end
    // with exactly that note.
    EXPECT_TRUE(told[0].endsWith(
        QString::fromUtf8(kUnchangedNote.data(), qsizetype(kUnchangedNote.size()))));
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(test::ListingWithHashes(program), before);
}

// A name in the archive is shown as it is written, in the window and in the message box the
// program shows for it, even when it looks like markup.
TEST_F(UpdaterWindowTest, ArchiveNamesAreShownAsPlainText) {
    // The refused name holds a bold tag. If status or box text were rendered as rich text, the tag
    // would vanish and the contains checks would fail.
    test::BuildZip(dir / "tagged.zip", {{"tamsel", "evil"}, {"../<b>evil</b>", "x"}});
    VendorServiceProcess service({"--archive", (dir / "tagged.zip").string()});
    EXPECT_EQ(Run(service), 1);
    ASSERT_EQ(told.size(), 1u);
    const QString name = QStringLiteral("“../<b>evil</b>”");
    EXPECT_TRUE(told[0].contains(name)) << told[0].toStdString();
    EXPECT_EQ(statusFormat, Qt::PlainText);
    EXPECT_TRUE(statusText.contains(name)) << statusText.toStdString();

    // Cuts off the "title: " prefix that Run added. For example, "更新失败: X" gives "X"; the title
    // holds no ": ", so the first match is the separator.
    const QString text = told[0].mid(told[0].indexOf(QStringLiteral(": ")) + 2);
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    // The box is answered with No, and both the box's own text format and its label's are checked.
    // The label is what is actually drawn.
    const auto seen = test::WatchMessageBoxes(
        [&] {
            pressed = ShowUpdaterMessage(nullptr, QMessageBox::Warning, QStringLiteral("更新失败"),
                                         text, QMessageBox::Yes | QMessageBox::No);
        },
        QMessageBox::No);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].format, Qt::PlainText);
    EXPECT_EQ(seen[0].text, text);
    EXPECT_EQ(seen[0].labelFormat, Qt::PlainText);
    EXPECT_EQ(seen[0].labelText, text);
    EXPECT_EQ(seen[0].title, QStringLiteral("更新失败"));
    EXPECT_EQ(pressed, QMessageBox::No);
}

TEST_F(UpdaterWindowTest, CancelStopsTheDownloadAndChangesNothing) {
    // About four seconds for the whole archive.
    VendorServiceProcess service({"--archive-rate", "1500"});
    const auto before = test::ListingWithHashes(program);
    // Ensures a single click. The "已下载" prefix is the download progress text (see ProgressText
    // below), so Cancel lands mid-download.
    bool pressed = false;
    EXPECT_EQ(Run(service,
                  [&pressed](UpdaterWindow& window) {
                      auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
                      if (!pressed && status->text().startsWith(QStringLiteral("已下载"))) {
                          Child<QPushButton>(window, "cancel")->click();
                          pressed = true;
                      }
                  }),
              0);
    EXPECT_TRUE(pressed);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("更新已取消: "))) << told[0].toStdString();
    EXPECT_EQ(test::ListingWithHashes(program), before);
}

// A page that keeps a rich-text layout busy for ever (40 nested tables, 1.3 KB): the window
// shows its text, and the close button and a click on Cancel are handled while it is shown.
TEST_F(UpdaterWindowTest, AnyPageLeavesTheWindowAnswering) {
    std::string tables;
    for (int i = 0; i < 40; ++i) {
        tables += "<table><tr><td>";
    }
    tables += "新版本说明";
    for (int i = 0; i < 40; ++i) {
        tables += "</td></tr></table>";
    }
    fs::create_directory(dir / "pages");
    TempDir::WriteFile(dir / "pages/336_280.htm", tables);
    // About four seconds for the whole archive: the update runs while the page is shown.
    VendorServiceProcess service({"--pages", (dir / "pages").string(), "--archive-rate", "1500"});
    const auto before = test::ListingWithHashes(program);
    bool closeRefused = false;
    QString statusAfterClose;
    EXPECT_EQ(Run(service,
                  [&](UpdaterWindow& window) {
                      const QString shown = PageShown(window);
                      // After the first close, the status reads "正在取消……" and is no longer empty,
                      // so this branch runs only once.
                      if (statusAfterClose.isEmpty() && shown == QStringLiteral("新版本说明")) {
                          // The close button during the update: refused, and the update
                          // cancelled. Cancel itself is then no longer offered.
                          closeRefused = !window.close();
                          statusAfterClose = Child<QLabel>(window, "status")->text();
                          // The single cancellation message asserted below shows that this extra
                          // click adds no second one.
                          Child<QPushButton>(window, "cancel")->click();
                      }
                  }),
              0);
    EXPECT_EQ(page, QStringLiteral("新版本说明"));
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(statusAfterClose, QStringLiteral("正在取消……"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("更新已取消: "))) << told[0].toStdString();
    EXPECT_EQ(test::ListingWithHashes(program), before);
}

// Cancel while the archive is unpacked: the unpacking stops, nothing is changed.
TEST_F(UpdaterWindowTest, CancelDuringTheUnpackingChangesNothing) {
    // 128 MiB that deflate to about 1.3 MB: the download is quick, the unpacking is not.
    test::BuildZip(dir / "big.zip",
                   {{"tamsel", "new program"},
                    {"data.bin", test::Compressible(128 << 20), 0100644, false, false, 1}});
    VendorServiceProcess service({"--archive", (dir / "big.zip").string()});
    const auto before = test::ListingWithHashes(program);
    QString pressedAt;
    EXPECT_EQ(Run(service,
                  [&pressedAt](UpdaterWindow& window) {
                      const QString status = Child<QLabel>(window, "status")->text();
                      // The guard makes this act once. The "正在解压" prefix is UnpackText's output,
                      // so the click falls during the unpacking and not the download.
                      if (pressedAt.isEmpty() && status.startsWith(QStringLiteral("正在解压"))) {
                          pressedAt = status;
                          Child<QPushButton>(window, "cancel")->click();
                      }
                  }),
              0);
    EXPECT_TRUE(pressedAt.startsWith(QStringLiteral("正在解压 "))) << pressedAt.toStdString();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("更新已取消: "))) << told[0].toStdString();
    // A cancelled update offers no restart.
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(test::ListingWithHashes(program), before);
}

TEST(UpdaterProgressTextTest, ShowsBytesAndSpeed) {
    // With 1536, 3072 and 2048, the text reads 1.5 KB / 3.0 KB at 2.0 KB/s. Each value is divided
    // by 1024 and shown with one decimal.
    EXPECT_EQ(UpdaterWindow::ProgressText({1536, 3072, 2048}),
              QStringLiteral("已下载 1.5 KB / 3.0 KB，速度 2.0 KB/s"));
    // A total of 0 drops the "/ total" part. 3 << 20 bytes shows as 3.0 MB, and a speed of 512 B/s
    // stays in KB, as 0.5 KB/s.
    EXPECT_EQ(UpdaterWindow::ProgressText({3 << 20, 0, 512}),
              QStringLiteral("已下载 3.0 MB，速度 0.5 KB/s"));
    // UnpackText picks each value's unit separately: 1536 bytes as 1.5 KB beside 3 << 20 as 3.0
    // MB.
    EXPECT_EQ(UpdaterWindow::UnpackText({1536, 3 << 20}),
              QStringLiteral("正在解压 1.5 KB / 3.0 MB"));
}

}  // namespace
}  // namespace tamsel::updater
