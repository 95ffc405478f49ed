#pragma once
// Keeping a widget out of the Tab key's round: the empty web pane is no tab stop, nor is any
// part of it that a page puts in later. A click still gives it the keyboard.

class QWidget;

namespace tamsel::gui {

void KeepOutOfTabChain(QWidget& widget);

}  // namespace tamsel::gui
