/*
 * Turns a batch into a job array and runs it through a back end, found either by the user's choice
 * or by the name recorded with a batch. Submitting, listing and cancelling share one path: the
 * back end builds a command, runSchedulerCommand blocks until it ends, and the back end reads the
 * result.
 */
#include "cluster/scheduler.h"

#include "cluster/cluster_files.h"
#include "cluster/slurm_scheduler.h"
#include "core/platform/path_join.h"

ArraySubmission batchSubmission(const QString& folder, const ClusterSettings& settings, std::vector<int32_t> tasks)
{
    ArraySubmission submission;
    submission.jobScript = joinPathComponent(folder, kJobScriptName);
    submission.outputFolder = folder;
    submission.jobName = QStringLiteral("kvbatch");
    submission.tasks = std::move(tasks);
    submission.settings = settings;
    return submission;
}

std::unique_ptr<Scheduler> schedulerFor(RenderOn renderOn)
{
    switch (renderOn) {
    case RenderOn::Slurm: return std::make_unique<SlurmScheduler>();
    case RenderOn::ThisComputer: break;
    }
    return nullptr;
}

std::unique_ptr<Scheduler> schedulerNamed(const QString& name)
{
    if (name == QLatin1String("slurm"))
        return std::make_unique<SlurmScheduler>();
    return nullptr;
}

Submitted Scheduler::submit(const ArraySubmission& submission) const
{
    const SchedulerCommand command = submitCommand(submission);
    Submitted submitted = submittedBy(runSchedulerCommand(command));
    // A command that could not be built was never run, so there is none to show; its error still
    // reaches the caller through submittedBy.
    if (!command.error)
        submitted.command = command.shown();
    return submitted;
}

QueueListing Scheduler::list(const QString& jobId) const
{
    return listingIn(runSchedulerCommand(listCommand(jobId)));
}

std::optional<QString> Scheduler::cancel(const QString& jobId) const
{
    return cancelErrorIn(runSchedulerCommand(cancelCommand(jobId)));
}

bool clusterJobListed(const QString& jobId)
{
    const QueueListing listing = SlurmScheduler().list(jobId);
    return listing.error || !listing.tasks.empty();
}
