// The Help menu: About kvbatch, the manual, and Donate where the build gives
// a donation address.

#include "window/help_menu.h"

#include "window/batch_controller.h"
#include "window/platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString aboutText()
{
    return QStringLiteral(
               "Renders many variations of one image filter with your render tool.\n\n"
               "Qt %1 (built with Qt %2)\n"
               "Licence: kvbatch is free software under the GNU General Public License, version 3 or "
               "(at your option) any later version; it comes with no warranty. Qt is used under the GNU "
               "LGPL version 3, pugixml under the MIT licence.")
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

QString manualPath(const QString& applicationDir, const QString& sourceManual)
{
    const QString installed =
        QDir(applicationDir).absoluteFilePath(QStringLiteral("../share/doc/kvbatch/docs/manual.md"));
    for (const QString& path : {installed, sourceManual}) {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

QUrl donationAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || host.isEmpty() || host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid")))
        return QUrl();
    return url;
}

void BatchController::showAbout()
{
    mDesktop.about(this, QStringLiteral("kvbatch %1").arg(QStringLiteral(KVBATCH_VERSION)), aboutText());
}

void BatchController::openManual()
{
    const QString path = manualPath(QCoreApplication::applicationDirPath(), QStringLiteral(KVBATCH_SOURCE_MANUAL));
    if (path.isEmpty()) {
        showApplicationErrorAlert(QStringLiteral("Error:"),
                                  QStringLiteral("The kvbatch manual (docs/manual.md) is neither installed beside "
                                                 "the program nor in its source folder."));
        return;
    }
    mDesktop.openUrl(QUrl::fromLocalFile(path));
}
