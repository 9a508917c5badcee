#pragma once
// kvbatch-cli controls: what a filter offers a batch, its presets and the
// rows kvbatch's parameter list shows, for a person (a table) or a script
// (--json, one document whose fields stay as they are).

#include "cli/command_line.h"

// Lists the filter the request names; returns the status to exit with.
int listControls(const CommandRequest& request);
