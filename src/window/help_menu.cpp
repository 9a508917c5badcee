// The Help menu: About kvbatch, the manual in its own window, and Donate
// where the build gives a donation address.

#include "window/help_menu.h"

#include "window/batch_controller.h"
#include "window/manual_window.h"
#include "window/platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

QString aboutText()
{
    // The first number comes from the Qt library in use, the second was fixed when this was
    // compiled.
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
    // Goes up from the program's folder, so an installation moved as a whole still finds its
    // manual: /opt/kv/bin leads to /opt/kv/share/doc/kvbatch/docs/manual.md.
    const QString installed =
        QDir(applicationDir).absoluteFilePath(QStringLiteral("../share/doc/kvbatch/docs/manual.md"));
    for (const QString& path : {installed, sourceManual}) {
        // isFile() follows a symbolic link, so a linked manual is accepted, while a folder or a
        // dangling link falls through to the next candidate.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

QUrl donationAddress(const QString& text)
{
    // Spaces and line ends around the text are trimmed first, as strict parsing would not forgive
    // them.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString host = url.host().toLower();
    // An address such as "example.org/give" has no scheme and is refused here, not completed to
    // https.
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
    // Looked up on each call, even when the window exists: if the manual has since gone, the alert
    // appears and the open window is not raised.
    const QString path = manualPath(QCoreApplication::applicationDirPath(), QStringLiteral(KVBATCH_SOURCE_MANUAL));
    if (path.isEmpty()) {
        showApplicationErrorAlert(QStringLiteral("Error:"),
                                  QStringLiteral("The kvbatch manual (docs/manual.md) is neither installed beside "
                                                 "the program nor in its source folder."));
        return;
    }
    // One manual window, kept once made: F1 again brings it to the front
    // where the reader left it.
    auto* window = findChild<ManualWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        // Made without a parent so that the early return below deletes it. Parented at once, a
        // window that failed to load would be found by the next call and shown empty.
        auto manual = std::make_unique<ManualWindow>(mDesktop);
        if (const std::optional<QString> problem = manual->load(path)) {
            showApplicationErrorAlert(QStringLiteral("Error:"), *problem);
            return;
        }
        // Ownership passes from the unique_ptr to this widget, which deletes the window with its
        // other children. Nothing between the two calls returns early, so it cannot leak.
        window = manual.release();
        window->setParent(this, Qt::Window);
    }
    // setParent() leaves a widget hidden, so show() has to come after it; raise() and
    // activateWindow() matter for a window already open behind others.
    window->show();
    window->raise();
    window->activateWindow();
}
