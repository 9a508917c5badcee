// The Help menu: About kvbatch, the manual in its own window, and Donate
// where the build gives a donation address.

#include "window/help/help_menu.h"

#include "window/help/manual_window.h"
#include "window/paths/choosers.h"
#include "window/platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

QString aboutText()
{
    // qVersion() reports the library loaded at run time, QT_VERSION_STR the headers compiled
    // against, so the two can differ.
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
    // Resolved from the program's folder, not the working directory: /usr/bin gives
    // /usr/bin/../share/doc/kvbatch/docs/manual.md, which cleanPath() below shortens to
    // /usr/share/doc/kvbatch/docs/manual.md.
    const QString installed =
        QDir(applicationDir).absoluteFilePath(QStringLiteral("../share/doc/kvbatch/docs/manual.md"));
    // The order decides: an installed manual wins over the source tree's. A folder of that name
    // does not count.
    for (const QString& path : {installed, sourceManual}) {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

QUrl donationAddress(const QString& text)
{
    // StrictMode makes a malformed address invalid, where the default mode would try to repair it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString host = url.host().toLower();
    // The dot in the suffix limits the match to a whole label: the host pay.invalid is refused,
    // notinvalid is not.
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
    const QString path = manualPath(QCoreApplication::applicationDirPath(), QStringLiteral(KVBATCH_SOURCE_MANUAL));
    if (path.isEmpty()) {
        desktop.showProblem(window, {QStringLiteral("Error:"),
                                     QStringLiteral("The kvbatch manual (docs/manual.md) is neither installed "
                                                    "beside the program nor in its source folder.")});
        return;
    }
    // One manual window, kept once made: F1 again brings it to the front
    // where the reader left it.
    auto* manual = window->findChild<ManualWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!manual) {
        // Without a parent and held by the unique_ptr until load() succeeds: a failure deletes it,
        // so the next call finds no empty window and tries again.
        auto made = std::make_unique<ManualWindow>(desktop);
        if (const std::optional<QString> problem = made->load(path)) {
            desktop.showProblem(window, {QStringLiteral("Error:"), *problem});
            return;
        }
        manual = made.release();
        // As a direct child it is found by the search above next time and deleted with its parent.
        // Qt::Window has to be passed again, since setParent() without flags would embed it in the
        // parent.
        manual->setParent(window, Qt::Window);
    }
    // Closing only hides the window, as its constructor does not set WA_DeleteOnClose, so one
    // found again needs show() too.
    manual->show();
    manual->raise();
    manual->activateWindow();
}

void donate(QWidget* window, Desktop& desktop, const QUrl& page)
{
    // donationAddress() gives an empty URL for what it refuses, and an empty URL is not valid.
    if (!page.isValid())
        return;
    // No thanks for a page that did not open; the alert says why.
    if (!desktop.openOnDesktop(window, page))
        return;
    // Platforms without a speech command simply stay silent.
    const QString thanks = speechCommandLine();
    if (!thanks.isEmpty())
        desktop.runShellCommand(thanks);
}
