/*
 * Answers drags over the window and opens what is dropped on it. The data is tried as a filter,
 * then as a setup, then as batch results, and a later test runs only when the earlier ones found
 * nothing, so at most one of the three is set. Drag and drop events are consumed whether accepted
 * or refused; other events return false and go on as usual.
 */
#include "window/batch_controller.h"
#include "window/choosers.h"
#include "window/sheet/progress_sheet.h"

#include "core/batch/manifest.h"

#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {

// The results a drag carries: exactly one local folder holding a batch
// manifest, or that manifest itself.
std::optional<QString> droppedResultsPath(const QMimeData* mimeData)
{
    if (!mimeData || mimeData->urls().size() != 1 || !mimeData->urls().first().isLocalFile())
        return std::nullopt;
    const QFileInfo dropped(mimeData->urls().first().toLocalFile());
    // Either form returns the absolute path of what was dropped, so showResults can be handed the
    // folder or the manifest file.
    if (dropped.isDir() && QFileInfo(QDir(dropped.absoluteFilePath()).filePath(kManifestFileName)).isFile())
        return dropped.absoluteFilePath();
    if (dropped.isFile() && dropped.fileName() == kManifestFileName)
        return dropped.absoluteFilePath();
    return std::nullopt;
}

} // namespace

bool BatchController::filterDropEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // QDragEnterEvent and QDragMoveEvent are QDropEvents too.
    auto* drop = static_cast<QDropEvent*>(event);
    // While the progress sheet is up the window takes no other input.
    const bool sheetShown = mSheet && mSheet->isVisible();
    // A visible sheet leaves all three empty, which refuses the drag below.
    const std::optional<QString> filter = sheetShown ? std::nullopt : droppedFilterPath(drop->mimeData());
    const std::optional<QString> setup = sheetShown || filter ? std::nullopt : droppedSetupPath(drop->mimeData());
    const std::optional<QString> results =
        sheetShown || filter || setup ? std::nullopt : droppedResultsPath(drop->mimeData());
    if (!filter && !setup && !results) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // Enter and move only tell the drag source that a drop would be taken; opening waits for the
    // drop itself.
    if (type != QEvent::Drop)
        return true;
    if (filter)
        openFilterPanelDidEnd({*filter}, 1);
    else if (setup)
        openSetup(*setup);
    else
        showResults(*results);
    return true;
}
