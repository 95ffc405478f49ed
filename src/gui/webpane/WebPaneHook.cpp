/*
 * Blocks the right button and context menus on a widget and on every widget beneath it, including
 * ones added later. One blocker, owned by the pane, filters the whole tree and takes in new
 * widgets through its child events.
 */
#include "gui/webpane/WebPaneHook.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

namespace tamsel::gui {

void HookWebPane(QWidget& pane) {
    new RightButtonBlocker(pane);
}

RightButtonBlocker::RightButtonBlocker(QWidget& pane) : QObject(&pane) {
    Watch(pane);
}

void RightButtonBlocker::Watch(QWidget& widget) {
    // findChildren searches all descendants, not only direct children.
    QList<QWidget*> widgets = widget.findChildren<QWidget*>();
    widgets.prepend(&widget);
    for (QWidget* each : widgets) {
        each->removeEventFilter(this);  // once per widget, however often it is seen
        each->installEventFilter(this);
        // No context menu from the widgets themselves either (the menu key, for one).
        each->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

bool RightButtonBlocker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Returning true drops the event, so only right-button events stop; other buttons pass
            // through.
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        case QEvent::ContextMenu:
            return true;
        // A child is watched both when added and when polished. The removal in Watch keeps that to
        // one filter, and the child's own children come in through findChildren.
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                Watch(*child);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tamsel::gui
