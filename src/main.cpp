/*
 * Creates the application object before any widget, shows the main window and returns the event
 * loop's exit code.
 */
#include "main.h"

#include "main_window.h"

#include <QApplication>

namespace app_main {

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnbeck"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}

int run_selftest(const QString&) {
    return 1;
}

} // namespace app_main
