#pragma once
// Reading a real QMessageBox while it is up: the widget tests that show the program's own boxes
// (not scripted ones) look at what the user would see, then press a button to go on.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <vector>

namespace tamsel::test {

// What one box showed.
struct SeenMessageBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // The label that draws the text, as the box set it up.
    QString labelText;
    Qt::TextFormat labelFormat = Qt::AutoText;
};

// Runs `action`, reading every message box that comes up meanwhile and closing it with the
// button `press`, or its first button when it has none such. The boxes seen, in order.
inline std::vector<SeenMessageBox> WatchMessageBoxes(
    const std::function<void()>& action,
    QMessageBox::StandardButton press = QMessageBox::NoButton) {
    std::vector<SeenMessageBox> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) {
            return;
        }
        SeenMessageBox one{box->windowTitle(), box->text(), box->textFormat(), {}, Qt::AutoText};
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            one.labelText = label->text();
            one.labelFormat = label->textFormat();
        }
        seen.push_back(one);
        QAbstractButton* button = box->button(press);
        (button != nullptr ? button : box->buttons().first())->click();
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

}  // namespace tamsel::test
