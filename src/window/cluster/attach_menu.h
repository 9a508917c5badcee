#pragma once
// File > Attach to Cluster Batch…: choose the output folder of a cluster
// batch left running (or ended failed), and follow it on a cluster sheet of
// its own, as `kvbatch-cli attach` follows it on the command line.

class Desktop;
class QAction;
class QWidget;

// Connects `action` so that it asks `desktop` for the folder, then opens a
// ClusterSheet on `window` attached to that folder. The sheet deletes
// itself when closed.
void connectAttachToClusterBatch(QAction* action, QWidget* window, Desktop& desktop);
