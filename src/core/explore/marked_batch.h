#pragma once
// A finished batch with the marks its frames got in the gallery: what
// Evolve and Suggest learn from. Read from a manifest, the setup kept
// beside it and the picks file beside that, or, in the benchmark, made in
// memory from the engine's frames.

#include "core/batch/batch_setup.h"
#include "core/batch/manifest_reader.h"
#include "core/explore/picks_file.h"
#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct MarkedBatch {
    QString manifest;                    // absolute path; names the batch among a proposal's parents
    std::vector<ControlRecord> records;  // the batch's records as they stood before its first frame
    std::vector<ManifestFrame> frames;
    FrameMarks marks;
};

// The stars a frame counts for: a reject 0, a pick 5, else its own 0 to 5.
int frameStars(const FrameMark& mark);

struct MarkedBatches {
    // The setup the first batch was made from, opened with its filter: what
    // the next batch starts from.
    BatchSetup base;
    // The batches given, then the ones they descend from (their setups'
    // parents, as far as their manifests are still there), each once.
    std::vector<MarkedBatch> batches;
    std::optional<Problem> error;
};

// Reads the batches of `manifests` (kvbatch_manifest.csv paths). A batch
// given that cannot be read whole (manifest, kept setup, picks file) is
// refused, naming it; an ancestor that is gone or damaged is left out.
MarkedBatches readMarkedBatches(const QStringList& manifests);
