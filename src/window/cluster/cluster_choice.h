#pragma once
// The window's "Render on" choice (This computer / Slurm cluster) and the
// cluster settings behind its Cluster Settings… button: held by a small
// object on the window, remembered in the settings the moment they change,
// put into the batch setup and taken from it; and Start on a cluster, which
// submits the written batch and follows it on a cluster sheet.

#include "core/batch/batch_gate.h"
#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"

#include <functional>

struct ClusterEnd;
class Desktop;
class QComboBox;
class QPushButton;
class QWidget;

// Makes `renderOn` and `settingsButton` the window's cluster choice. It
// reads no settings: the settings file may be one that blocks, which the
// window checks first.
void connectClusterChoice(QWidget* window, QComboBox* renderOn, QPushButton* settingsButton);
// Calls `edited` after each change the user makes to the choice or to the
// settings (the dialog accepted), once the window holds it.
void onClusterChoiceEdited(QWidget* window, const std::function<void()>& edited);
// Puts the remembered choice and settings into the window.
void restoreClusterChoice(QWidget* window);
// The window's cluster settings, "Render on" included; the defaults on a
// window without the choice.
ClusterSettings clusterSettingsOf(const QWidget* window);
void showClusterSettings(QWidget* window, const ClusterSettings& settings);

// The write options for `setup`: one control file per chunk on a cluster.
WriteOptions clusterWriteOptions(const BatchSetup& setup);
// Submits the written batch and follows it on a cluster sheet of the
// window's, the folder's lock going with the job; false when the setup
// renders on this computer. `ended` is told each end of the job: a retry
// from the sheet ends again; when the scheduler did not take the job, its
// files are gone again by then. `desktop` asks before the sheet is closed
// on a job it follows.
bool startOnCluster(QWidget* window, Desktop& desktop, StartedBatch& started,
                    std::function<void(const ClusterEnd&)> ended);
