// The yardstick for the application's start-up: a bare Qt main window of the main window's size,
// started the same way and reporting its first exposure the same way.
#include "FirstExposeReporter.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    FirstExposeReporter reporter;
    QMainWindow window;
    window.resize(486, 660);
    reporter.watch(&window);
    window.show();
    return application.exec();
}
