/*
 * Goes from a menu action to a cluster sheet in two callbacks: the trigger opens a folder-only
 * chooser, and a returned folder opens a sheet attached to it.
 */
#include "window/cluster/attach_menu.h"

#include "window/cluster/cluster_sheet.h"
#include "window/paths/choosers.h"
#include "window/platform/desktop.h"

#include <QAction>

void connectAttachToClusterBatch(QAction* action, QWidget* window, Desktop& desktop)
{
    // With the window as context, the connection ends with it; the desktop is held by reference
    // and must outlive it.
    QObject::connect(action, &QAction::triggered, window, [window, &desktop] {
        desktop.openPanel(window, chooserRequest(std::nullopt, false, true),
                          [window, &desktop](const QStringList& folders) {
                              if (folders.isEmpty())
                                  return;
                              auto* sheet = new ClusterSheet(desktop, window);
                              sheet->setAttribute(Qt::WA_DeleteOnClose);
                              sheet->open();
                              sheet->attach(folders.first());
                          });
    });
}
