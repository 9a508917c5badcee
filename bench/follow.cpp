#include "bench.h"

// PENDING: the follow benchmark.
int benchFollow(const QStringList&) { return 1; }
