#pragma once
// A folder for a small batch and what a batch leaves in it, for the tests
// that run the render tool, from the window or from kvbatch-cli: the
// demo-render test switches and the names of the run files, the log and the
// control file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <utility>

// A fresh settings store and, in a new temporary folder `dir`, an empty
// output folder "out": its path, or an empty text when it could not be made.
QString freshBatchFolder(std::unique_ptr<QTemporaryDir>& dir);

// Sets demo-render's test switches for one test; the tool inherits them.
class ToolEnvironment {
public:
    ToolEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values);
    ~ToolEnvironment();
    ToolEnvironment(const ToolEnvironment&) = delete;
    ToolEnvironment& operator=(const ToolEnvironment&) = delete;

private:
    QList<QByteArray> mNames;
};

// The run files in `folder`, by name.
QStringList runFiles(const QString& folder);
QString logFilePath(const QString& folder);
// Where a run that failed or was aborted keeps its log.
QString failedLogPath(const QString& folder);
QString controlFilePath(const QString& folder);
