#pragma once
// The files a cluster batch adds to its output folder: the job script every
// array task runs, each task's log and status file, and the batch record
// (kvbatch_cluster.json), which holds what a later attach or retry needs:
// the scheduler, the chunks with their frames and the job each was last
// submitted in.

#include "core/batch/batch_chunks.h"
#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

inline const QString kClusterBatchFileName = QStringLiteral("kvbatch_cluster.json");
inline const QString kJobScriptName = QStringLiteral("kvbatch_job.sh");
// A batch whose tasks write their own chunk's run files: the batch's setup
// as it stood before its first frame, and the filter it names, copied, so
// a filter changed or out of the nodes' reach after the submit is no matter.
inline const QString kTaskSetupName = QStringLiteral("kvbatch_cluster.kvbatch");
inline const QString kTaskFilterName = QStringLiteral("kvbatch_cluster.kvxml");

// Each task's log is taskLogName() of its index; the scheduler passes its
// own pattern.
// Written by the task when its tool has ended: the exit status, one line.
// A scheduler without accounting forgets a finished task within minutes;
// this file does not.
QString taskStatusName(int32_t chunk);

struct ClusterChunk : BatchChunk {
    QString jobId;  // the job this chunk was last submitted in
    bool operator==(const ClusterChunk&) const = default;
};

// How a batch names its images: the setup's prefix, suffix style and format.
struct ClusterImageNames {
    QString prefix;
    int suffixStyle = 0;
    int formatIndex = 0;
    bool operator==(const ClusterImageNames&) const = default;
};

// What each task of a batch written on the nodes runs to write its chunk's
// run files: kvbatch-cli by its absolute path, which must be the version
// that submitted the batch, so the files are those the whole write gives.
struct TaskWriter {
    QString program;
    QString version;
    bool operator==(const TaskWriter&) const = default;
};

struct ClusterBatch {
    QString scheduler;  // Scheduler::name()
    QString tool;
    QString outputFolder;
    bool cleanup = true;
    bool logFile = true;
    // What the end needs to tell which frames got an image and to mark them
    // in the batch's manifest. A record written before these were kept has
    // no names, and no manifest known to be its own.
    std::optional<ClusterImageNames> imageNames;
    bool manifest = false;
    // None: the run and control files were written before the submit.
    std::optional<TaskWriter> taskWriter;
    ClusterSettings settings;
    std::vector<ClusterChunk> chunks;  // by chunk number
    bool operator==(const ClusterBatch&) const = default;
};

QByteArray clusterBatchBytes(const ClusterBatch& batch);

// What names a cluster batch's images, and the frames its chunks render, as
// the batch writer's image names take them; none for a batch recorded
// without its image names.
struct ClusterImageNaming {
    BatchSetup naming;
    WriteOptions frames;
};
std::optional<ClusterImageNaming> clusterImageNaming(const ClusterBatch& batch);
struct ReadClusterBatch {
    ClusterBatch batch;
    std::optional<QString> error;
};
// The batch record in `folder`; an error when there is none or it is damaged.
ReadClusterBatch readClusterBatch(const QString& folder);

// The script each array task runs: the render tool on the control file of
// the chunk the task's index names, with the same environment addition as a
// local run, and then its exit status into the task's status file. A task
// that cannot read its control file says that the folder must be shared.
// With a task writer, the task runs it on its chunk instead, which writes
// the chunk's files, runs the tool and removes them.
QByteArray jobScriptBytes(const ClusterBatch& batch, const QString& indexVariable);

// The cluster batch of `files`, written from `setup` with one control file
// per chunk: its chunks with their frames, its scheduler by the setup's
// choice (empty when it names none).
ClusterBatch clusterBatchFor(const BatchSetup& setup, const BatchFiles& files);

// Writes what the tasks of a batch written on the nodes start from into
// the batch's folder: the filter of `before` copied (kTaskFilterName),
// its bytes the ones the batch was loaded from, and `before`, the batch's
// setup as it stood before its first frame, naming that copy
// (kTaskSetupName). False, with `error` set, when either cannot be written.
bool writeTaskSetup(const BatchSetup& before, QString* error);
