#pragma once
// The files a cluster batch adds to its output folder: the job script every
// array task runs, each task's log and status file, and the batch record
// (kvbatch_cluster.json), which holds what a later attach or retry needs:
// the scheduler, the chunks with their frames and the job each was last
// submitted in.

#include "core/batch/batch_chunks.h"
#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"
#include "core/run/render_runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

inline const QString kClusterBatchFileName = QStringLiteral("kvbatch_cluster.json");
// The scheduler a record names for a batch rendered on this computer in
// chunks at once: kept after chunks of it failed, for the retry.
inline const QString kThisComputer = QStringLiteral("this computer");
inline const QString kJobScriptName = QStringLiteral("kvbatch_job.sh");
// A batch whose tasks write their own chunk's run files: the batch's setup
// as it stood before its first frame, and the filter it names, copied, so
// a filter changed or out of the nodes' reach after the submit is no matter.
inline const QString kTaskSetupName = QStringLiteral("kvbatch_cluster.kvbatch");
inline const QString kTaskFilterName = QStringLiteral("kvbatch_cluster.kvxml");

// Each task's log is taskLogName() of its index; the scheduler passes its
// own pattern. Its status file is taskStatusName().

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
// The record into the batch's folder, whole or not at all, flushed to disk:
// it is what a later attach or retry has to go by.
bool writeClusterBatch(const ClusterBatch& batch, QString* error);

// The frames `batch`'s chunks render, in chunk order.
std::vector<int32_t> clusterFrames(const ClusterBatch& batch);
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
// (kTaskSetupName). False, with `error` set, when either cannot be written;
// then neither name is left in the folder.
bool writeTaskSetup(const BatchSetup& before, QString* error);

// A batch rendered on this computer in `job`'s chunks, as its record keeps
// it: the scheduler kThisComputer, as many at once as `job`.
ClusterBatch thisComputerBatch(const BatchSetup& setup, const BatchFiles& files, const RenderJob& job);
// What renders the chunks of `batch`, a record of kThisComputer, that did
// not end with status 0, as many at once as before; the others are marked
// rendered. Cleaned up, its files and the record go at its end.
RenderJob thisComputerRetry(const ClusterBatch& batch);
// A new batch rendered on this computer into `folder`: the record of an
// earlier one there that failed in chunks goes, as it no longer says what
// the folder holds. A cluster batch's record stays: its job may run on.
void forgetThisComputerBatch(const QString& folder);
