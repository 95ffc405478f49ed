#pragma once
// Windows are laid out at fixed design places: each control gets its form name as object name
// (tests find it with findChild) and its design geometry relative to its parent.

#include <QSize>
#include <QString>
#include <QWidget>

namespace tamsel::gui {

template <typename Widget>
Widget* Place(Widget* widget, const QString& formName, int left, int top, int width, int height) {
    widget->setObjectName(formName);
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The frame and title bar that a window's design size includes: the dialogs' designs give
// their outer size, and their client area is that much smaller.
inline constexpr QSize kDesignFrame{6, 30};

// A window whose layout is fixed: it keeps `clientSize`, cannot be resized and has no
// maximise button; `minimisable` keeps its minimise button.
inline void FixWindowSize(QWidget& window, QSize clientSize, bool minimisable = false) {
    window.setFixedSize(clientSize);
    Qt::WindowFlags flags = window.windowType() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimisable) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    window.setWindowFlags(flags);
}

// A fixed dialog of the design's outer size.
inline void FixDialogSize(QWidget& dialog, int designWidth, int designHeight) {
    FixWindowSize(dialog, QSize(designWidth, designHeight) - kDesignFrame);
}

}  // namespace tamsel::gui
