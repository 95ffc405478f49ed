#pragma once
// Pop-up menus open when the right button is released, 3 pixels right of and below the
// pointer.

#include <QPoint>

class QMenu;
class QWidget;

namespace tamsel::gui {

inline constexpr QPoint kMenuOffset{3, 3};

// Pops `menu` up beside the pointer at `pointer` (global coordinates).
void PopUpBesidePointer(QMenu& menu, const QPoint& pointer);

// From now on, releasing the right button over `area` pops `menu` up beside the pointer.
void PopUpOnRightRelease(QWidget& area, QMenu& menu);

}  // namespace tamsel::gui
