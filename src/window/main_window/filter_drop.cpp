#include "window/gallery/results_presenter.h"
#include "window/main_window/main_window.h"
#include "window/paths/paths_panel.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include "core/batch/manifest.h"
#include "core/batch/setup_file.h"

#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {

// What a file or folder opens as in the window.
enum class Opens { Filter, Setup, Results };

// A filter file (".kvxml", in any case, as the filter chooser allows), a
// setup file (".kvbatch"), or a batch's results: a folder holding a batch
// manifest, or the manifest itself. None for anything else.
std::optional<Opens> whatPathOpens(const QString& path)
{
    const QFileInfo file(path);
    if (file.isFile() && file.suffix().compare(QStringLiteral("kvxml"), Qt::CaseInsensitive) == 0)
        return Opens::Filter;
    if (file.isFile() && file.suffix().compare(kSetupFileSuffix, Qt::CaseInsensitive) == 0)
        return Opens::Setup;
    if (file.isDir() && QFileInfo(QDir(file.absoluteFilePath()).filePath(kManifestFileName)).isFile())
        return Opens::Results;
    if (file.isFile() && file.fileName() == kManifestFileName)
        return Opens::Results;
    return std::nullopt;
}

// The one local file or folder a drag carries.
std::optional<QString> droppedPath(const QMimeData* mimeData)
{
    if (!mimeData || mimeData->urls().size() != 1 || !mimeData->urls().first().isLocalFile())
        return std::nullopt;
    return QFileInfo(mimeData->urls().first().toLocalFile()).absoluteFilePath();
}

}  // namespace

bool MainWindow::filterDropEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // QDragEnterEvent and QDragMoveEvent are QDropEvents too.
    auto* drop = static_cast<QDropEvent*>(event);
    // While the progress sheet is up the window takes no other input.
    const bool sheetShown = mBatchRun && mBatchRun->sheet()->isVisible();
    const std::optional<QString> path = sheetShown ? std::nullopt : droppedPath(drop->mimeData());
    const std::optional<Opens> opens = path ? whatPathOpens(*path) : std::nullopt;
    if (!opens) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        openPath(*path);
    return true;
}

void MainWindow::openPath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    switch (whatPathOpens(absolute).value_or(Opens::Results)) {
    case Opens::Filter: paths().filterChosen(absolute); break;
    case Opens::Setup: mSetup->openSetup(absolute); break;
    // Whatever else it is, the gallery says why it holds no batch.
    case Opens::Results: mResults->showResults(absolute); break;
    }
}
