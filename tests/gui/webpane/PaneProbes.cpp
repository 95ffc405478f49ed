/*
 * Test helpers that query a QWebEngineView: scripts run synchronously by spinning the event loop
 * until the page answers, the page's button and context-menu counters are read through them, and
 * clicks go to the view's focus proxy.
 */
#include "PaneProbes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "VendorPages.h"

namespace tamsel::test {

QVariant RunScript(QWebEngineView& pane, const QString& script) {
    QVariant result;
    bool done = false;
    // The callback comes later from the event loop; if the wait below times out, an invalid
    // QVariant is returned.
    pane.page()->runJavaScript(script, [&result, &done](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, int(kBrowserWait.count())))
        << script.toStdString();
    return result;
}

QWidget* RenderWidget(QWebEngineView& pane) {
    return pane.focusProxy();
}

std::vector<int> PressedButtons(QWebEngineView& pane) {
    std::vector<int> buttons;
    for (const QVariant& button : RunScript(pane, QStringLiteral("window.buttons")).toList()) {
        buttons.push_back(button.toInt());
    }
    return buttons;
}

int ContextMenus(QWebEngineView& pane) {
    return RunScript(pane, QStringLiteral("window.contextMenus")).toInt();
}

void Click(QWebEngineView& pane, Qt::MouseButton button, QPoint at) {
    // The focus proxy can be null at first, so the click waits for it; a failed ASSERT returns
    // without clicking.
    ASSERT_TRUE(QTest::qWaitFor([&pane] { return RenderWidget(pane) != nullptr; },
                                int(kBrowserWait.count())));
    QTest::mouseClick(RenderWidget(pane), button, {}, at);
}

bool WaitForPopupMenu(bool open, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(
        [open] {
            // True once the presence of an open QMenu popup matches `open`, so this waits for a
            // menu to open or to close.
            return (qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr) == open;
        },
        int(timeout.count()));
}

}  // namespace tamsel::test
