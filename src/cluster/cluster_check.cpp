/*
 * Describes the batch as a submission of tasks 0 to chunkCount - 1 and lets the scheduler judge
 * it; a choice without a scheduler has nothing to refuse.
 */
#include "cluster/cluster_check.h"

#include "cluster/scheduler.h"

std::optional<Problem> checkClusterBatch(const BatchSetup& setup, int32_t chunkCount)
{
    const std::unique_ptr<Scheduler> scheduler = schedulerFor(setup.cluster.renderOn);
    if (!scheduler)
        return std::nullopt;
    std::vector<int32_t> tasks;
    for (int32_t chunk = 0; chunk < chunkCount; ++chunk)
        tasks.push_back(chunk);
    return scheduler->check(batchSubmission(setup.outputFolder.value_or(QString()), setup.cluster, std::move(tasks)),
                            setup.frameCount);
}
