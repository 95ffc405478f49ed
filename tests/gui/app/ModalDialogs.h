#pragma once
// Answering the modal windows that a handler opens with exec(): the test says in advance
// what to do with the next one, and it runs once the window is up.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace tamsel::test {

// Calls `act` with the next modal dialog once it shows. `act` should close it. Gives up
// (closing nothing) after about half a minute so a missing dialog fails instead of hanging;
// a dialog may come late, after the history store has waited for files another program holds.
inline void OnNextModalDialog(std::function<void(QDialog&)> act) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act = std::move(act), tries, poll]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            act(*dialog);
            *poll = nullptr;  // break the self-reference
            return;
        }
        if (++*tries < 3000) {
            QTimer::singleShot(10, *poll);
        } else {
            *poll = nullptr;
        }
    };
    QTimer::singleShot(0, *poll);
}

}  // namespace tamsel::test
