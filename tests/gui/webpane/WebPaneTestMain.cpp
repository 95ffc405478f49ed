// The main of the web-pane tests: GoogleTest inside a QApplication that can host the browser.
// The tests link the browser module's code, so the engine is loaded before main() and sets up
// what it needs at the QApplication's start by itself.

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/common/XpStyle.h"
#include "gui/webpane/BrowserEngine.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    tamsel::gui::SetBrowserFlags();  // as the program does
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tamsel::gui::UseXpStyle();  // as the program does
    return RUN_ALL_TESTS();
}
