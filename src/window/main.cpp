#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch"));
    // Lets the desktop match the window to kvbatch.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kvbatch"));

    QtDesktop desktop;
    MainWindow controller(desktop);
    controller.loadWindow();
    controller.show();
    // `kvbatch PATH` opens what a drop of PATH on the window opens: a filter,
    // a setup, or a batch's folder (or its manifest) in the gallery.
    if (const QStringList arguments = app.arguments(); arguments.size() == 2)
        controller.openPath(arguments[1]);
    return app.exec();
}
