/*
 * Sets the stage for a test that runs the render tool and finds what the run left behind: a clean
 * output folder, environment variables that last as long as their object, and the paths and names
 * to look for.
 */
#include "support/batch_folder.h"

#include "core/run/run_log_file.h"
#include "support/test_environment.h"

#include <QDir>

QString freshBatchFolder(std::unique_ptr<QTemporaryDir>& dir)
{
    resetSettings();
    // An earlier folder held by `dir` is removed from disk when its object is replaced.
    dir = std::make_unique<QTemporaryDir>();
    const QString out = dir->filePath("out");
    return dir->isValid() && QDir().mkpath(out) ? out : QString();
}

ToolEnvironment::ToolEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values)
{
    for (const auto& [name, value] : values) {
        qputenv(name, value);
        mNames << name;
    }
}

ToolEnvironment::~ToolEnvironment()
{
    // A variable that was set before the test is unset as well, not put back to its old value.
    for (const QByteArray& name : std::as_const(mNames))
        qunsetenv(name.constData());
}

QStringList runFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("bth-run-*.kvxml")}, QDir::Files, QDir::Name);
}

QString logFilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("kvbr_logfile.txt"));
}

QString failedLogPath(const QString& folder)
{
    return QDir(folder).filePath(kFailedLogFileName);
}

QString controlFilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("controlfile.xml"));
}
