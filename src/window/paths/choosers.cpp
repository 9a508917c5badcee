/*
 * Stateless helpers behind the path choosers: one cuts a path down to its folder as plain text,
 * without touching the disk, and the chooser request builds on it, while the others ask Qt at run
 * time which speech command and image formats exist.
 */
#include "window/paths/choosers.h"

#include <QImageReader>
#include <QStandardPaths>

QString deletingLastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    // Stopping at 1 keeps a lone "/" intact; "/work/renders/" goes from 14 to 13.
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0)
        return QString();
    qsizetype folderEnd = slash;
    // Doubled slashes go too: in "/work//renders" the slash is at 6 and this ends at 5, giving
    // "/work".
    while (folderEnd > 0 && path[folderEnd - 1] == u'/')
        --folderEnd;
    return folderEnd == 0 ? QStringLiteral("/") : path.left(folderEnd);
}

OpenPanelRequest chooserRequest(const std::optional<QString>& path, bool canChooseFiles, bool canChooseDirectories,
                                const QStringList& types)
{
    OpenPanelRequest request;
    request.canChooseFiles = canChooseFiles;
    request.canChooseDirectories = canChooseDirectories;
    request.types = types;
    if (path) {
        request.directory = deletingLastPathComponent(*path);
        // The whole path, not only its last component.
        request.file = *path;
    }
    return request;
}

QString speechCommandLine(const QStringList& searchPaths)
{
    for (const char* command : {"say", "spd-say", "espeak-ng"}) {
        const QString name = QLatin1String(command);
        if (!QStandardPaths::findExecutable(name, searchPaths).isEmpty())
            return name + QStringLiteral(" 'Thank You!'");
    }
    return QString();
}

QStringList imageNameFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        // Names differing only in case give one pattern after lowering.
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    return {QStringLiteral("Images (%1)").arg(patterns.join(u' ')), QStringLiteral("All files (*)")};
}
