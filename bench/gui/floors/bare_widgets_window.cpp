// The floor of a window's start: a bare Qt Widgets window of the main window's size, built
// with the same Qt and flags as the program. Nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare widgets window"));
    window.resize(736, 547);
    window.show();
    return QApplication::exec();
}
