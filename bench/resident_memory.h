#pragma once
// The process's resident memory as the kernel counts it, for the "peak"
// figures of the benchmarks.

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
long statusKb(const char* field);
// Resets the high-water mark VmHWM to the current resident size; false
// where the kernel does not allow it.
bool resetPeak();
