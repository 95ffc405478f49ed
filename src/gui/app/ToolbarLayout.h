#pragma once
// The toolbar's buttons show their captions beside their pictures, as far as room allows: the
// company picker and its labels stand over the toolbar's right end, so a button must not
// reach under them. Captions are kept from the left, in index order, while they fit; the
// buttons after that show their picture alone (each keeps its caption as tooltip).

class QToolBar;

namespace tamsel::gui {

// The right edge, in the toolbar's coordinates, that the buttons reach with their present
// captions and pictures.
int ToolbarButtonsRight(const QToolBar& toolbar);

// Captions the longest run of buttons from the left that keeps every button left of
// `rightLimit` (the toolbar's coordinates); the rest show pictures only. Returns how many
// buttons kept their caption.
int FitToolbarCaptions(QToolBar& toolbar, int rightLimit);

}  // namespace tamsel::gui
