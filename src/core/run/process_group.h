#pragma once
// The render tool's process group. The tool is started as the leader of a
// group of its own, so the workers it starts are in it too: a request to end
// and the kill after it reach every one of them, and the run is over only
// when none of them is left.

#include <sys/types.h>

// Sends `signal` to every process of the group `group` leads. A leader that
// has not made its group yet gets it alone.
void signalProcessGroup(pid_t group, int signal);

// Whether a process of the group is still running. One that has ended but
// has not been waited for yet (a zombie) counts as ended: it writes nothing
// any more.
bool processGroupRunning(pid_t group);
