#pragma once
// What kvbatch needs from a cluster scheduler: submit a job array of chunk
// tasks, list which of its tasks are still queued or running, cancel it.
// Each back end (Slurm today) speaks its scheduler's own commands; the
// runner, the window and the command line see only this.

#include "core/batch/batch_setup.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

enum class QueuedState { Pending, Running };

struct ArraySubmission {
    QString jobScript;     // the script each task runs
    QString outputFolder;  // where the task logs go
    QString jobName;
    std::vector<int32_t> tasks;  // the array indices, increasing: the chunk numbers
    ClusterSettings settings;
};

struct Submitted {
    QString jobId;
    // The command as run, for the user to see; also set when it failed.
    QStringList command;
    std::optional<QString> error;  // why there is no job, in words
};

struct QueueListing {
    // Tasks of the job the scheduler still lists, by array index. A task
    // that has ended is not listed.
    std::map<int32_t, QueuedState> tasks;
    std::optional<QString> error;  // the scheduler could not be asked
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // As the batch record on disk names it: "slurm".
    virtual QString name() const = 0;
    // The environment variable that holds a task's array index in the job script.
    virtual QString taskIndexVariable() const = 0;
    // Each task's output (standard output and error) goes to its own
    // taskLogName() in the output folder.
    virtual Submitted submit(const ArraySubmission& submission) = 0;
    virtual QueueListing list(const QString& jobId) = 0;
    // Nothing when the cancel was accepted.
    virtual std::optional<QString> cancel(const QString& jobId) = 0;
};

// The back end for a cluster choice or a recorded name; null for none.
std::unique_ptr<Scheduler> schedulerFor(RenderOn renderOn);
std::unique_ptr<Scheduler> schedulerNamed(const QString& name);
