#pragma once
// What the browser engine needs settled before the QApplication exists. The program, the pane
// tests and the pane benchmark all call this, so that they host the browser alike.

namespace tamsel::gui {

// Call before the QApplication is made: shares OpenGL contexts between windows (the engine
// requires it), and switches the engine's sandbox off when run as root, where Chromium refuses
// to run with it.
void PrepareBrowserEngine();

}  // namespace tamsel::gui
