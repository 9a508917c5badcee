#pragma once
// A window ready for a small batch, for the tests that run the render tool:
// the four-kinds filter, `tool` as the render tool, `out` as the output
// folder, three 24x16 PNG frames named img-1.png and on, cleanup and log on,
// no manifest. Also, from batch_folder.h, the demo-render test switches and
// the names a batch leaves in its folder.

#include "support/batch_folder.h"
#include "window/main_window/main_window.h"
#include "window/run/progress_sheet.h"

#include <QString>
#include <memory>

std::unique_ptr<MainWindow> startBatchWindow(Desktop& desktop, const QString& tool, const QString& out);
// The same with demo-render as the tool, the manifest on, and the question
// about an earlier batch's files left to the test; nothing recorded yet.
class RecordingDesktop;
std::unique_ptr<MainWindow> startManifestWindow(RecordingDesktop& desktop, const QString& out);

// Runs the event loop, as the application's own loop would, until the
// window's batch has ended: the runner stopped, and the progress sheet closed
// or offering its Close button. False when that takes longer than
// `timeoutMs`.
// (QTRY's waits sleep between rounds, which would throttle a tool that
// prints fast to a fraction of its speed.)
bool runUntilBatchEnds(const MainWindow& c, int timeoutMs = 120000);

// What reached the system log from the tool: the desktop's log lines
// without the run's own status lines.
class RecordingDesktop;
QString loggedOutput(const RecordingDesktop& desktop);
