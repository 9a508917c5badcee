#pragma once
// Joins a folder and a file name as one path component, with exactly one
// separator between them whatever slashes either side brings: "/out/" and
// "img-1.jpg" give "/out/img-1.jpg". Unlike QDir::filePath, a name that
// starts with a slash stays inside the folder, and an empty folder adds no
// separator (the name alone, never a path at the root of the disk).

#include <QString>

inline QString joinPathComponent(const QString& folder, const QString& name)
{
    qsizetype end = folder.size();
    while (end > 1 && folder[end - 1] == u'/')
        --end;
    qsizetype start = 0;
    while (start < name.size() && name[start] == u'/')
        ++start;
    QString joined = folder.left(end);
    if (!joined.isEmpty() && !joined.endsWith(u'/'))
        joined += u'/';
    joined += QStringView(name).mid(start);
    return joined;
}
