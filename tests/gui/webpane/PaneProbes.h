#pragma once
// What a test needs around a browser pane: reading the page's state, clicking into it, and the
// pop-up menus it opens. The pages of VendorPages record what reached them.

#include <QPoint>
#include <QString>
#include <QVariant>
#include <chrono>
#include <vector>

class QWebEngineView;
class QWidget;

namespace tamsel::test {

// Runs `script` in the pane's page and waits for its result.
QVariant RunScript(QWebEngineView& pane, const QString& script);

// The widget the browser draws into, once it exists (nullptr until then).
QWidget* RenderWidget(QWebEngineView& pane);

// Mouse presses the page has seen, by button (0 left, 2 right), and its context-menu events.
std::vector<int> PressedButtons(QWebEngineView& pane);
int ContextMenus(QWebEngineView& pane);

// Clicks at `at` in the pane, as the window system delivers a click.
void Click(QWebEngineView& pane, Qt::MouseButton button, QPoint at);

// Waits for a menu to be open (`open`) or for none to be; true when it came to pass.
bool WaitForPopupMenu(bool open, std::chrono::milliseconds timeout);

}  // namespace tamsel::test
