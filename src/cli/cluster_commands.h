#pragma once
// kvbatch-cli on a cluster: a written batch submitted as a job array and
// followed to its end, a batch left running attached to again, the failed
// chunks of one resubmitted. Each returns the status to exit with.

#include "cli/command_line.h"
#include "cli/signal_abort.h"
#include "core/batch/batch_gate.h"

#include <functional>

// A batch written with one control file per chunk, or with none for its
// tasks to write their own (WriteOptions::runFiles false), its folder
// locked; the lock goes with the job. `notSubmitted` runs when the scheduler took no
// job (the batch's files are gone again by then).
int renderOnCluster(StartedBatch& started, SignalAbort& abort, bool leaveRunning, bool quiet,
                    const std::function<void()>& notSubmitted = {});
int attachBatch(const CommandRequest& request);
int retryBatch(const CommandRequest& request);
// One array task of a batch submitted with --write-on-nodes: its chunk's
// run and control files written from the setup kept in the batch's folder,
// the render tool run on them, the files removed; the tool's exit status,
// or why the chunk could not be written.
int renderChunk(const CommandRequest& request);
