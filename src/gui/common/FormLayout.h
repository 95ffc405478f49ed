#pragma once
// Windows are laid out at fixed design places: each control gets its form name as object name
// (tests find it with findChild) and its design geometry relative to its parent.

#include <QString>

namespace tamsel::gui {

template <typename Widget>
Widget* Place(Widget* widget, const QString& formName, int left, int top, int width, int height) {
    widget->setObjectName(formName);
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace tamsel::gui
