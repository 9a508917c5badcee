/*
 * Works out where QSettings looks for the user's settings, moves it to an empty folder when
 * something other than a regular file sits there, and passes syncs on to the main window. The move
 * affects only QSettings objects made afterwards, so the check has to run before the first one.
 */
#include "window/setup/settings_file.h"

#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

QStringList userSettingsFiles()
{
    // Where QSettings puts them on an XDG desktop.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    folder = QFileInfo(folder).absoluteFilePath();
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    // With the folder /home/u/.config, organisation "org" and application "app", this gives
    // /home/u/.config/org/app.conf, then /home/u/.config/org.conf.
    return {QStringLiteral("%1/%2/%3.conf").arg(folder, organization, QCoreApplication::applicationName()),
            QStringLiteral("%1/%2.conf").arg(folder, organization)};
}

void avoidUnusableSettingsFile(Desktop& desktop)
{
    for (const QString& path : userSettingsFiles()) {
        // stat follows links, so a link to a regular file passes; a path that cannot be looked at,
        // such as a missing file, is passed over too.
        struct stat status;
        // Looked at, never opened: opening a pipe waits for a writer.
        if (stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
            continue;
        // Lives as long as kvbatch runs, empty at every start.
        static std::unique_ptr<QTemporaryDir> empty;
        empty = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, empty->path());
        desktop.log(QStringLiteral("The settings file %1 is not a regular file: kvbatch starts without stored "
                                   "settings and keeps none this time.")
                        .arg(path));
        // Both files lie under the folder just replaced, so one move covers them.
        return;
    }
}

void syncSettings(QSettings& settings, QWidget& widget)
{
    if (auto* controller = qobject_cast<MainWindow*>(widget.window()))
        controller->syncSettings(settings);
    else
        settings.sync();
}
