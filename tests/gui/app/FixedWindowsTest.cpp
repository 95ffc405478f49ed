// The windows whose layout is fixed: the main window and the dialogs of the history, the
// settings and the update keep their size, have no maximise button, stand with their outer frame at
// their design place and carry their form names.

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "gui/history/AddNumberDialog.h"
#include "gui/history/RemarkDialog.h"
#include "gui/settings/ShortcutSettingsDialog.h"
#include "gui/settings/UpdateDialog.h"
#include "support/Gbk.h"

namespace tamsel::test {
namespace {

class FixedWindowsTest : public MainWindowFixture {
  public:
    struct Case {
        const char* formName;
        std::function<QWidget*(FixedWindowsTest&)> make;
        QSize clientSize;
        std::optional<QPoint> framePlace;  // where the design puts the outer frame
        bool minimisable;
    };
};

TEST_F(FixedWindowsTest, KeepTheirSizeWithoutMaximiseButton) {
    std::vector<std::unique_ptr<QWidget>> dialogs;
    const auto keep = [&dialogs](QWidget* dialog) {
        dialogs.emplace_back(dialog);
        return dialog;
    };
    const Case cases[] = {
        {"MainWindow", [](FixedWindowsTest& t) -> QWidget* { return &t.Open(); }, QSize(736, 547),
         QPoint(50, 50), true},
        {"增加窗口",
         [&keep](FixedWindowsTest& t) -> QWidget* {
             return keep(new gui::AddNumberDialog(t.boxes, {}, [](auto&, auto&) { return true; }));
         },
         QSize(210, 116), QPoint(50, 50), false},
        {"添加备注",
         [&keep](FixedWindowsTest& t) -> QWidget* {
             return keep(new gui::RemarkDialog(
                 G("双击备注(未签收)-1-顺丰"),
                 [](const text::Text&) { return gui::RemarkSaved::Saved; }, t.boxes));
         },
         QSize(225, 104), QPoint(50, 50), false},
        {"常用配置",
         [&keep](FixedWindowsTest& t) -> QWidget* {
             return keep(new gui::ShortcutSettingsDialog(t.dir.path(), t.boxes));
         },
         QSize(211, 204), std::nullopt, false},
        {"Update",
         [&keep](FixedWindowsTest&) -> QWidget* {
             return keep(new gui::UpdateDialog(QStringLiteral("发现新版本[V1.3]是否立即更新？")));
         },
         QSize(204, 75), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formName);
        QWidget* w = c.make(*this);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_EQ(w->objectName(), QString::fromUtf8(c.formName));
        EXPECT_EQ(w->size(), c.clientSize);
        EXPECT_EQ(w->minimumSize(), c.clientSize);
        EXPECT_EQ(w->maximumSize(), c.clientSize);
        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "only the buttons asked for";
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimisable);
        if (c.framePlace) {
            EXPECT_EQ(w->frameGeometry().topLeft(), *c.framePlace);
        }
        // No empty strip: the lowest control ends near the bottom of the client area.
        int lowest = 0;
        for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                lowest = std::max(lowest, child->geometry().bottom());
            }
        }
        EXPECT_LE(c.clientSize.height() - lowest, 16);
        // A resize asked for by the window system is refused.
        w->resize(c.clientSize + QSize(40, 40));
        EXPECT_EQ(w->size(), c.clientSize);
    }
}

TEST_F(FixedWindowsTest, NoButtonOfTheSettingsWindowIsADefaultButton) {
    gui::ShortcutSettingsDialog dialog(dir.path(), boxes);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
}

}  // namespace
}  // namespace tamsel::test
