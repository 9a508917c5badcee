#pragma once
// The process's resident memory as the kernel counts it: the "peak" figures
// of the benchmarks, and the tests that hold memory flat.

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long statusKb(const char* field);
// Resets the high-water mark VmHWM to the current resident size; false
// where the kernel does not allow it.
bool resetPeak();
