#pragma once
// What the batch benchmarks share: their options and the synthetic batch.

#include "core/batch/batch_setup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct BatchBenchOptions {
    int frames = 1000;
    int kb = 1024;
    int runs = 3;
    int controls = 49;  // plus the Variations record: 50 active records
};

// --frames, --kb and --runs; false, after a usage line, when they are out of range.
bool readBatchBenchOptions(const char* name, const QStringList& args, BatchBenchOptions& options);

// A filter of about `bytes` bytes: `controls` controls of every kind, one
// preset that sets each of them, and a component graph as its bulk.
QByteArray syntheticFilter(qsizetype bytes, int controls = BatchBenchOptions().controls);

// That filter loaded with options.controls controls, its records (one more:
// the Variations record) active in Random and Sweep, padded frame numbers
// (four digits up to 9999 frames, six beyond). No filter document when the
// synthetic filter does not parse (`error` says why).
BatchSetup syntheticBatchSetup(const BatchBenchOptions& options, QString* error);
