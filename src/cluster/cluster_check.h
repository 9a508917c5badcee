#pragma once
// Whether the cluster a batch is set to render on would take it, asked
// before anything of the batch is written or removed, so that a batch the
// scheduler refuses leaves the output folder as it was. The gate every way
// of starting a batch goes through calls it; the core cannot, as it knows
// no scheduler.

#include "core/batch/batch_setup.h"
#include "core/problem.h"

#include <cstdint>
#include <optional>

// The first reason the scheduler of `setup`'s cluster choice would not run
// the batch as `chunkCount` array tasks, as the alert says it; nothing when
// it would, and for a batch rendered on this computer. Runs the scheduler's
// commands to their end, each within the scheduler's timeout.
std::optional<Problem> checkClusterBatch(const BatchSetup& setup, int32_t chunkCount);
