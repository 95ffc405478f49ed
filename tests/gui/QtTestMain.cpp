// The main of the widget tests: GoogleTest inside a QApplication (offscreen platform).

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/common/XpStyle.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Widget tests never need a display; CTest's test listing runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window is tested as the program draws it.
    tamsel::gui::UseXpStyle();
    return RUN_ALL_TESTS();
}
