#include "gui/app/PopupMenus.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace tamsel::gui {
namespace {

class RightReleasePopUp final : public QObject {
  public:
    RightReleasePopUp(QWidget& area, QMenu& menu) : QObject(&area), menu_(&menu) {
        area.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && menu_ != nullptr) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                PopUpBesidePointer(*menu_, mouse->globalPosition().toPoint());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QMenu> menu_;
};

}  // namespace

void PopUpBesidePointer(QMenu& menu, const QPoint& pointer) {
    menu.popup(pointer + kMenuOffset);
}

void PopUpOnRightRelease(QWidget& area, QMenu& menu) {
    new RightReleasePopUp(area, menu);
}

}  // namespace tamsel::gui
