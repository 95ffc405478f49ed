#include "gui/app/TabChain.h"

#include <QChildEvent>
#include <QWidget>

namespace tamsel::gui {
namespace {

void TakeOutOfTabChain(QWidget& widget) {
    if (widget.focusPolicy() & Qt::TabFocus) {
        widget.setFocusPolicy(Qt::FocusPolicy(widget.focusPolicy() & ~Qt::TabFocus));
    }
}

// Takes every widget added below the watched one out of the round too, as it arrives.
class TabChainGuard final : public QObject {
  public:
    explicit TabChainGuard(QObject* parent) : QObject(parent) {}

    void Watch(QWidget& widget) {
        TakeOutOfTabChain(widget);
        widget.installEventFilter(this);
        for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            Watch(*child);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polished: the child is complete by then, with the focus policy it wants.
        if (event->type() == QEvent::ChildPolished) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                Watch(*child);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void KeepOutOfTabChain(QWidget& widget) {
    (new TabChainGuard(&widget))->Watch(widget);
}

}  // namespace tamsel::gui
