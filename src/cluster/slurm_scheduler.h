#pragma once
// Slurm: sbatch --array to submit, squeue to list, scancel to cancel, each
// started directly with an argument list (no shell) and waited for with a
// bound, so a controller that does not answer is reported, never hung on.

#include "cluster/scheduler.h"

class SlurmScheduler : public Scheduler {
public:
    QString name() const override { return QStringLiteral("slurm"); }
    QString taskIndexVariable() const override { return QStringLiteral("SLURM_ARRAY_TASK_ID"); }
    Submitted submit(const ArraySubmission& submission) override;
    QueueListing list(const QString& jobId) override;
    std::optional<QString> cancel(const QString& jobId) override;
};

// "0-7%2", "1,4-6": the array indices, runs of consecutive ones as ranges,
// with the limit of tasks at once when above 0.
QString slurmArrayRanges(const std::vector<int32_t>& tasks, int32_t maxRunning);
