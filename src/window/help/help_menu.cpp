// The Help menu: About kvbatch, the manual, and Donate where the build gives
// a donation address.

#include "window/help/help_menu.h"

#include "window/paths/choosers.h"
#include "window/platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString aboutText()
{
    return QStringLiteral(
               "Renders many variations of one image filter with your render tool.\n\n"
               "Qt %1 (built with Qt %2)\n"
               "Licence: kvbatch has no licence statement yet; Qt is used under the GNU LGPL "
               "version 3.")
        .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

QString manualPath(const QString& applicationDir, const QString& sourceReadme)
{
    const QString installed = QDir(applicationDir).absoluteFilePath(QStringLiteral("../share/doc/kvbatch/README.md"));
    for (const QString& path : {installed, sourceReadme}) {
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

void showAbout(QWidget* window, Desktop& desktop)
{
    desktop.about(window, QStringLiteral("kvbatch %1").arg(QStringLiteral(KVBATCH_VERSION)), aboutText());
}

void openManual(QWidget* window, Desktop& desktop)
{
    const QString path = manualPath(QCoreApplication::applicationDirPath(), QStringLiteral(KVBATCH_SOURCE_README));
    if (path.isEmpty()) {
        desktop.showProblem(window, {QStringLiteral("Error:"),
                                     QStringLiteral("The kvbatch manual (README.md) is neither installed beside "
                                                    "the program nor in its source folder.")});
        return;
    }
    desktop.openUrl(QUrl::fromLocalFile(path));
}

void donate(Desktop& desktop, const QUrl& page)
{
    if (!page.isValid())
        return;
    desktop.openUrl(page);
    // Platforms without a speech command simply stay silent.
    const QString thanks = speechCommandLine();
    if (!thanks.isEmpty())
        desktop.runShellCommand(thanks);
}
