#pragma once
// kvbatch-cli's commands on the core: open the setup, check it as the
// window checks it before Start, write the batch with writeBatch, run the
// render tool with RenderRunner. Each returns the status to exit with
// (exit_status.h) and has said on standard error what went wrong.

#include "cli/command_line.h"

struct ClusterBatch;

// Writes a setup of the filter as the window saves one right after loading it.
int newSetup(const CommandRequest& request);
// Writes the batch and runs the tool on it; --save-state stores the running
// values it leaves back into the setup file.
int runBatch(const CommandRequest& request);
// Writes the batch and prints the control file's path on standard output.
int writeBatchFiles(const CommandRequest& request);
// The chunks of the batch `batch` records that did not render, when it was
// rendered on this computer several at once, rendered again.
int retryOnThisComputer(const ClusterBatch& batch, bool quiet);
// Writes chosen frames of an earlier batch again from the setup beside its
// manifest, and runs the tool on them.
int rerenderFrames(const CommandRequest& request);
