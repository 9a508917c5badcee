#pragma once
// The one way a batch starts, for the window's Start and Render Again, the
// command line's run, write and rerender, and the cluster alike:
//
//   1. planBatch: every check, before anything is written or removed, then
//      the plan: the folder the batch goes into, the files it writes, the
//      ones it replaces and the ones it removes first. A question the front
//      end must put to the person (or answer from its options) comes back
//      instead of a plan; the front end answers it in the request and asks
//      again.
//   2. startPlannedBatch: the folder locked, the removals, the files written,
//      and, for frames of a batch made again, its manifest merged.
//   3. finishBatch: after the run, whatever its end, the manifest's
//      has_image column right and the folder let go.
//
// Nothing a batch made is lost on the way: a partial render keeps every
// other frame's row and the batch's log, a render at another size goes
// beside the frame's image, and a batch into a folder another one holds is
// refused.

#include "core/batch/batch_setup.h"
#include "core/batch/batch_writer.h"
#include "core/batch/folder_lock.h"
#include "core/batch/random_source.h"
#include "core/problem.h"
#include "core/run/render_runner.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// What becomes of an earlier batch's files that this batch's names take.
enum class EarlierFiles { Ask, Replace, NewFolder };

struct BatchRequest {
    BatchSetup setup;
    // Which frames, with or without the manifest, in chunks for a cluster.
    WriteOptions options;
    // Writing alone needs no tool.
    bool needsTool = true;
    // Frames of the batch in the output folder made again (rerender, Render
    // Again): its setup as it recorded it, options.onlyFrames the frames.
    bool partial = false;
    // Frames from options.onlyFrames on of the setup's batch (run --start):
    // a partial render when the folder holds that batch, a new batch of those
    // frames when it holds none, refused when it holds another.
    bool resume = false;
    // The filter's bytes differ from those the setup was made with; where
    // the setup was read from, for the question.
    bool filterChanged = false;
    QString setupPath;

    // The answers given so far.
    bool renderChangedFilter = false;
    bool createFolder = false;
    EarlierFiles earlier = EarlierFiles::Ask;
    bool replaceImages = false;

    // The cluster's own checks (its controller, partition, limits), run last
    // when the batch renders on one; `chunks` is its number of array tasks.
    std::function<std::optional<Problem>(const BatchSetup& setup, int32_t chunks)> clusterCheck;
    // Whether the scheduler still lists a job that holds the folder.
    JobListed jobListed;
};

// What the front end must ask before the batch can go on.
enum class GateQuestion {
    None,
    ChangedFilter,  // render from a filter that changed since the setup? renderChangedFilter
    MissingFolder,  // the output folder is not there but can be made: createFolder
    EarlierFiles,   // the folder holds an earlier batch's files: earlier
    ReplaceImages,  // frames made again replace their images: replaceImages
};

// Which check refused a batch, for the command line's exit status.
enum class Refusal { Setup, Tool, Folder, Cluster };

struct BatchPlan {
    std::optional<Problem> refused;
    Refusal refusedBy = Refusal::Setup;
    GateQuestion question = GateQuestion::None;
    // For ChangedFilter: the filter's path and the setup's; EarlierFiles: the names
    // taken, the folder New Folder would make, and in `removes` what Replace
    // would remove; ReplaceImages: the images.
    QStringList taken;
    QString nextFolder;

    // The plan, once nothing is refused or asked. `setup.outputFolder` is
    // the folder the batch goes into (with newFolder, the one to be made).
    BatchSetup setup;
    WriteOptions options;
    bool makeFolder = false;
    bool newFolder = false;
    QStringList writes;    // names in the folder, in the order they come
    QStringList replaces;  // of those, the ones already there
    QStringList removes;   // names removed before anything is written
    // A partial render: its frames' rows merged into the batch's manifest,
    // its log under a name of its own.
    bool partial = false;
    QString logName = kLogFileName;
    QString failedLogName = kFailedLogFileName;

    bool ready() const { return !refused && question == GateQuestion::None; }
    QString folder() const { return setup.outputFolder.value_or(QString()); }
};

BatchPlan planBatch(const BatchRequest& request);

// The plan in lines, for --dry-run: where, then what is written, replaced
// and removed.
QStringList planLines(const BatchPlan& plan);

// What keeps `path` from running as the render tool ("render.sh is not
// executable", "… does not exist", "… is a folder"), or "" for none.
QString renderToolProblem(const QString& path);
// The render tool `tool` could not be started, for the reason `why`: before
// a batch, or when the run began.
Problem toolDidNotStart(const QString& tool, const QString& why);

// Refusals of the gate that the window also gives on its own: Keep My Tool
// without a tool of one's own, Show Last Results without a folder, Save
// Setup of a batch with no frame.
Problem noToolChosen();
Problem noOutputFolderChosen();
Problem tooFewFrames();

// Said after the error of a batch whose files could not be written, or
// whose folder is not there: what it means for the batch.
QString filesNotCreated();

struct StartedBatch {
    // The batch did not start: why. What it had written is gone again.
    std::optional<Problem> error;
    std::vector<Problem> warnings;
    QStringList logLines;  // what the file system said
    BatchSetup setup;      // as written: the running values moved on
    BatchSetup before;     // as before its first frame
    BatchFiles files;
    WriteOptions options;  // the plan's: which frames, how their images are named
    RenderJob job;         // for the local run
    FolderLock lock;
    QString manifest;      // the batch's manifest, when the folder has one
    bool partial = false;  // frames of the batch there, made again
    bool ok() const { return !error; }
};

// Carries out `plan`, drawing from `random`: the new folder made, the lock
// taken, the removals, the files written, the manifest merged.
StartedBatch startPlannedBatch(const BatchPlan& plan, RandomSource& random);

// After the run, however it ended: the manifest's has_image column said
// for every frame when the run did not succeed (or the manifest has one
// already), then the folder let go. A line for the log when the manifest
// could not be marked.
std::optional<QString> finishBatch(StartedBatch& batch, bool succeeded);

// A batch that was written but never ran (its submission failed): what it
// wrote is removed and the folder let go. The caller puts its random state
// and running values back.
void undoBatch(StartedBatch& batch);
