#include "window/batch_controller.h"
#include "window/choosers.h"
#include "window/sheet/progress_sheet.h"

#include <QDialog>
#include <QDropEvent>

bool BatchController::filterDropEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // QDragEnterEvent and QDragMoveEvent are QDropEvents too.
    auto* drop = static_cast<QDropEvent*>(event);
    // While the progress sheet is up the window takes no other input.
    const bool sheetShown = mSheet && mSheet->isVisible();
    const std::optional<QString> filter = sheetShown ? std::nullopt : droppedFilterPath(drop->mimeData());
    const std::optional<QString> setup = sheetShown || filter ? std::nullopt : droppedSetupPath(drop->mimeData());
    if (!filter && !setup) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type != QEvent::Drop)
        return true;
    if (filter)
        openFilterPanelDidEnd({*filter}, 1);
    else
        openSetup(*setup);
    return true;
}
