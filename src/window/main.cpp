#include "window/main_window/demo_profile.h"
#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch"));
    // Lets the desktop match the window to kvbatch.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kvbatch"));

    QtDesktop desktop;
    QStringList arguments = app.arguments().mid(1);
    std::optional<QString> demoProblem;
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--demo")) {
        arguments.removeFirst();
        demoProblem =
            useDemoProfile(findDemoProfile(QCoreApplication::applicationDirPath(),
                                           QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }
    MainWindow window(desktop);
    window.loadWindow();
    window.show();
    if (demoProblem)
        desktop.showProblem(&window, {QStringLiteral("Error:"), *demoProblem});
    // `kvbatch PATH` opens what a drop of PATH on the window opens: a filter,
    // a setup, or a batch's folder (or its manifest) in the gallery.
    if (arguments.size() == 1)
        window.openPath(arguments.first());
    return app.exec();
}
