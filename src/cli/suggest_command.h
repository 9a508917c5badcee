#pragma once
// kvbatch-cli suggest: the next batch's setup file from the marks of
// earlier batches, as the gallery's Suggest and Evolve make it.

#include "cli/command_line.h"

// Writes the setup to -o SETUP, never over a file already there.
int suggestBatch(const CommandRequest& request);
