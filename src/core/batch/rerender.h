#pragma once
// Frames of a finished batch made again: the setup the batch recorded beside
// its manifest, in the manifest's folder wherever it has moved. Through the
// batch gate (batch_gate.h) only the frames asked for are written, their
// rows merged into the manifest; their run files come out byte for byte as
// they were, so the images are the same.

#include "core/batch/batch_setup.h"
#include "core/problem.h"

#include <QString>
#include <QStringList>
#include <optional>

struct Rerender {
    BatchSetup setup;  // random state as before the batch's first frame
    std::optional<Problem> error;
    bool filterChanged = false;   // the filter's bytes differ from the batch's
    QStringList missingControls;  // recorded controls the filter no longer has
    QString setupPath;            // the batch's kept setup
};

// The batch's setup, its output folder the manifest's.
Rerender openRerender(const QString& manifestPath);
