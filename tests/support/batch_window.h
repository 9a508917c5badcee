#pragma once
// A window ready for a small batch, for the tests that run the render tool:
// the four-kinds filter, `tool` as the render tool, `out` as the output
// folder, three 24x16 PNG frames named img-1.png and on, cleanup and log on,
// no manifest. Also the demo-render test switches and the names a batch
// leaves in its folder.

#include "window/batch_controller.h"
#include "window/sheet/progress_sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <utility>

std::unique_ptr<BatchController> startBatchWindow(Desktop& desktop, const QString& tool, const QString& out);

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

// What reached the system log from the tool: the desktop's log lines
// without the run's own status lines.
class RecordingDesktop;
QString loggedOutput(const RecordingDesktop& desktop);
