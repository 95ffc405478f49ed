// The floor of a window with the vendor's page: a bare QWebEngineView of the main web pane's
// size showing the page given on the command line, built with the same Qt and flags as the
// program. As root it passes Chromium the flags the program passes there (it refuses to run
// with its sandbox as root).

#include <unistd.h>

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--no-sandbox --disable-gpu"));
    }
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("bare web view"));
    view.resize(759, 150);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
