#pragma once
// Finding a window's control by its form name in widget tests.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

namespace tamsel::test {

// The child of `window` with the form name `utf8Name`; a test failure when there is none.
template <typename T>
T* Child(QWidget& window, const char* utf8Name) {
    auto* child = window.findChild<T*>(QString::fromUtf8(utf8Name));
    EXPECT_NE(child, nullptr) << utf8Name;
    return child;
}

}  // namespace tamsel::test
