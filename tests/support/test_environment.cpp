/*
 * Gives tests an empty settings store, paths into the source tree, and helpers that write, read
 * and copy files. The store is found by the application names, so resetSettings() sets both before
 * it opens one. A copy that fails, an output file that does not open or a filter that does not
 * load ends the test program. freshSetup() turns a filter file into a batch setup through the
 * filter loader.
 */
#include "support/test_environment.h"

#include "core/batch/batch_setup.h"
#include "core/filter/filter_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

void resetSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch"));
    QSettings settings;
    settings.clear();
    settings.sync();
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(KVBATCH_SOURCE_DIR "/tests/fixtures/") + name;
}

QString examplePath(const QString& name)
{
    return QStringLiteral(KVBATCH_SOURCE_DIR "/examples/") + name;
}

QString demoRenderPath()
{
    return QStringLiteral(KVBATCH_DEMO_RENDER);
}

QString copyOfDemoRender(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy() does not overwrite, so a `path` that already exists ends the program too.
    if (!QFile::copy(demoRenderPath(), path)
        || !QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner))
        qFatal("cannot copy the demo render tool to %s", qPrintable(path));
    return path;
}

void writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write test file %s", qPrintable(path));
    file.write(bytes);
}

QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    // A file that does not open and an empty one look the same to the caller.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

BatchSetup freshSetup(const QString& filterPath)
{
    const LoadedFilter loaded = loadFilter(filterPath);
    if (loaded.error || !loaded.controls)
        qFatal("test filter does not load: %s", qPrintable(loaded.error ? loaded.error->message : QString()));
    BatchSetup setup;
    setup.filterPath = filterPath;
    setup.filter = loaded.document;
    setup.filterHash = loaded.hash;
    setup.records = *loaded.controls;
    return setup;
}

QMap<QString, QByteArray> folderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Subfolders are left out, and so is what they hold.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name] = readTestFile(QDir(folder).filePath(name));
    return files;
}
