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
};

// --frames, --kb and --runs; false, after a usage line, when they are out of range.
bool readBatchBenchOptions(const char* name, const QStringList& args, BatchBenchOptions& options);

// A filter of about `bytes` bytes: 49 controls of every kind, one preset,
// and a component graph as its bulk.
QByteArray syntheticFilter(qsizetype bytes);

// That filter loaded, its 50 records active in Random and Sweep, padded
// frame numbers (so up to 9999 frames). No filter document when the
// synthetic filter does not parse (`error` says why).
BatchSetup syntheticBatchSetup(const BatchBenchOptions& options, QString* error);
