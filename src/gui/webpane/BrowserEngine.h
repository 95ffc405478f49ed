#pragma once
// What the browser engine needs settled before it is loaded. The program settles it just
// before it loads its browser module (BrowserModule), once its window has been shown; the
// pane tests and benchmarks, which link the engine, call SetBrowserFlags as the program does.

namespace tamsel::gui {

// Chromium's flags for this process: as root, where Chromium refuses to run with its sandbox,
// no sandbox and no GPU. Call before the first browser is made.
void SetBrowserFlags();

// The OpenGL context that every window's contexts share, which the engine requires: what a
// QApplication made with Qt::AA_ShareOpenGLContexts makes at its start. Made here instead,
// after the window is shown, because making it starts the OpenGL driver, which takes longer
// than showing the window. Call on the user-interface thread with the application running and
// before the engine is loaded (its own start checks for the context); nothing when a context is
// shared already.
void ShareOpenGLContexts();

}  // namespace tamsel::gui
