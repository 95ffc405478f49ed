/*
 * Measures where the toolbar's buttons end by adding up item widths as the toolbar lays them out.
 * It then drops captions from the right end until that measure falls within a limit, measuring
 * again after each change of style.
 */
#include "gui/app/ToolbarLayout.h"

#include <QAction>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <vector>

namespace tamsel::gui {
namespace {

std::vector<QToolButton*> ButtonsOf(const QToolBar& toolbar) {
    std::vector<QToolButton*> buttons;
    for (QAction* action : toolbar.actions()) {
        if (auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(action))) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

}  // namespace

int ToolbarButtonsRight(const QToolBar& toolbar) {
    // As the toolbar lays its items out: frame and margin, then every item's preferred width
    // with the spacing between items.
    const QStyle* style = toolbar.style();
    int right = style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, &toolbar) +
                style->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, &toolbar);
    const int spacing = style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, &toolbar);
    int lastButtonRight = right;
    bool first = true;
    for (QAction* action : toolbar.actions()) {
        const QWidget* item = toolbar.widgetForAction(action);
        if (item == nullptr || !action->isVisible()) {
            continue;
        }
        // Example: frame 1 and margin 2, spacing 4, buttons 60 and 40 wide give 3 + 60 = 63, then
        // 63 + 4 + 40 = 107.
        right += (first ? 0 : spacing) + item->sizeHint().width();
        first = false;
        if (qobject_cast<const QToolButton*>(item) != nullptr) {
            lastButtonRight = right;  // a separator after the last button shows nothing
        }
    }
    return lastButtonRight;
}

int FitToolbarCaptions(QToolBar& toolbar, int rightLimit) {
    const std::vector<QToolButton*> buttons = ButtonsOf(toolbar);
    // All buttons captioned are tried first, then one fewer each round; five buttons with room for
    // three try 5, 4, 3 and stop. Hidden buttons count in this index but add no width.
    int captioned = int(buttons.size());
    for (; captioned >= 0; --captioned) {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            buttons[i]->setToolButtonStyle(int(i) < captioned ? Qt::ToolButtonTextBesideIcon
                                                              : Qt::ToolButtonIconOnly);
        }
        if (ToolbarButtonsRight(toolbar) <= rightLimit) {
            break;
        }
    }
    // When not even pictures alone fit, the loop ends at -1 with every button showing only its
    // picture, and 0 is returned.
    return std::max(captioned, 0);
}

}  // namespace tamsel::gui
