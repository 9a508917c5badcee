#pragma once
// The next batch from the marks of earlier ones, as Evolve or Suggest
// propose it: an ordinary setup whose varied rows are in List mode with the
// proposed values, one a frame, so it saves, renders, rerenders and goes to
// a cluster like any other, and which names the batches and frames it came
// from ("parents"). The same base, batches, options and seed give the same
// setup, in the window and on the command line alike.

#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/batch/variation_engine.h"
#include "core/explore/evolve.h"
#include "core/explore/marked_batch.h"
#include "core/problem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct NextBatchOptions {
    int32_t frames = 10;
    bool evolve = false;  // Evolve; otherwise Suggest
    // Evolve's least step, as a share of each control's limits.
    double floor = kEvolveFloor;
    // One variation number for every new frame instead of the best frames'.
    std::optional<int32_t> variation;
};

struct NextBatch {
    BatchSetup setup;
    std::optional<Problem> error;
};

// The next batch after `batches`, made from `base` (the setup of the batch
// shown: its filter, paths and options stay). Refused when `base` varies
// nothing Evolve or Suggest can move, when no frame of the batches has a
// value for each varied row, or, for Evolve, when no frame is picked or
// starred.
NextBatch proposeNextBatch(const BatchSetup& base, const std::vector<MarkedBatch>& batches,
                           const NextBatchOptions& options, const RandomGenerator& generator);

struct ProposedSetupFile {
    NextBatch next;
    QByteArray bytes;   // the setup file, to be saved in the folder given
    uint32_t seed = 0;  // the seed the proposal was drawn from
};

// What the gallery's Suggest and Evolve and `kvbatch-cli suggest` save:
// the batches of `manifests` read with their marks and ancestors
// (readMarkedBatches), the next batch proposed from them with draws from
// `random` seeded with `seed` (none: the batch's fixed seed, else the
// clock), and its setup file's bytes for `setupFolder`. `random` is left
// where it stood.
ProposedSetupFile proposedSetupFile(const QStringList& manifests, const NextBatchOptions& options,
                                    std::optional<uint32_t> seed, const QString& setupFolder, RandomSource& random);
