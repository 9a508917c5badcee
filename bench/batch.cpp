#include "bench.h"

// PENDING: the batch benchmark.
int benchBatch(const QStringList&) { return 1; }
