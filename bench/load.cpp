#include "bench.h"

// PENDING: the load benchmark.
int benchLoad(const QStringList&) { return 1; }
