#pragma once
// What kvbatch needs from a cluster scheduler: submit a job array of chunk
// tasks, list which of its tasks are still queued or running, cancel it.
// Each back end (Slurm today) speaks its scheduler's own commands; the
// runner, the window and the command line see only this, so another
// scheduler is one more back end beside Slurm and one more name below.

#include "cluster/scheduler_command.h"
#include "core/batch/batch_setup.h"
#include "core/problem.h"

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
    QString detail;                // all the scheduler said when it refused the job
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

    // Each back end says which of its commands does what, and what their
    // answers mean; it runs none of them itself. Each task's output
    // (standard output and error) goes to its own taskLogName() in the
    // output folder.
    virtual SchedulerCommand submitCommand(const ArraySubmission& submission) const = 0;
    // The job id, or why there is none. `command` is left for the caller.
    virtual Submitted submittedBy(const CommandResult& result) const = 0;
    virtual SchedulerCommand listCommand(const QString& jobId) const = 0;
    virtual QueueListing listingIn(const CommandResult& result) const = 0;
    virtual SchedulerCommand cancelCommand(const QString& jobId) const = 0;
    // Nothing when the cancel was accepted.
    virtual std::optional<QString> cancelErrorIn(const CommandResult& result) const = 0;

    // Whether the scheduler would take `submission`, a batch of `frames`
    // frames, asked before anything of the batch is written or removed: the
    // first reason it would not, as the alert says it. Its commands run to
    // their end here, each within kSchedulerCommandTimeoutMs; the job script
    // they need, if any, is the back end's own, outside the output folder.
    virtual std::optional<Problem> check(const ArraySubmission& submission, int32_t frames) const = 0;

    // The commands above run to their end before these return, for a
    // caller without an event loop; ClusterRunner runs them in the
    // background instead.
    Submitted submit(const ArraySubmission& submission) const;
    QueueListing list(const QString& jobId) const;
    std::optional<QString> cancel(const QString& jobId) const;
};

// The job array of `tasks` for the batch in `folder`: the job script
// there, each task's log there.
ArraySubmission batchSubmission(const QString& folder, const ClusterSettings& settings, std::vector<int32_t> tasks);

// The back end for a cluster choice or a recorded name; null for none.
std::unique_ptr<Scheduler> schedulerFor(RenderOn renderOn);
std::unique_ptr<Scheduler> schedulerNamed(const QString& name);

// Whether the scheduler still lists cluster job `jobId`; a scheduler that
// cannot be asked counts it as listed, so the job's folder is kept for it.
bool clusterJobListed(const QString& jobId);
