// The yardstick for the window's start-up: the least a Qt Widgets program does to show a window
// with a menu bar and a line of text.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "first_frame.h"

int main(int argc, char** argv) {
    firstframe::start();
    QApplication app(argc, argv);
    firstframe::watch(app);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QLabel(QStringLiteral("Hello")));
    window.resize(720, 560);
    window.show();
    return app.exec();
}
