#pragma once
// Slurm: sbatch --array to submit, squeue to list, scancel to cancel, with
// the argument lists they take and what their answers mean.

#include "cluster/scheduler.h"

class SlurmScheduler : public Scheduler {
public:
    QString name() const override { return QStringLiteral("slurm"); }
    QString taskIndexVariable() const override { return QStringLiteral("SLURM_ARRAY_TASK_ID"); }
    SchedulerCommand submitCommand(const ArraySubmission& submission) const override;
    Submitted submittedBy(const CommandResult& result) const override;
    SchedulerCommand listCommand(const QString& jobId) const override;
    QueueListing listingIn(const CommandResult& result) const override;
    SchedulerCommand cancelCommand(const QString& jobId) const override;
    std::optional<QString> cancelErrorIn(const CommandResult& result) const override;
    // scontrol show config (the controller answers; MaxArraySize), sinfo
    // for the partition, sbatch --test-only on the batch's own arguments,
    // then the array against MaxArraySize.
    std::optional<Problem> check(const ArraySubmission& submission, int32_t frames) const override;
};

// "0-7%2", "1,4-6": the array indices, runs of consecutive ones as ranges,
// with the limit of tasks at once when above 0.
QString slurmArrayRanges(const std::vector<int32_t>& tasks, int32_t maxRunning);
